// SPDX-License-Identifier: GPL-3.0-or-later

// The exchange file at 100,000 rows (about 10 MB): import against building the same rows in the
// table model, export against writing the same bytes, and with --memory the import's peak memory
// against the file's size, printed as one line of bench/run's table; with --csv-memory SHAPE the same for
// a CSV import of about 32 MiB (a browser's export, short cells, long notes).
#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"
#include "exchange/CsvFile.h"
#include "exchange/ExchangeFile.h"
#include "exchange/ExchangeFormat.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace
{
    constexpr int tableRows = 100000;

    // A fixed table: ASCII and GBK Chinese cells of 0 to about 24 bytes, some empty, all carried whole.
    const QVector<ExchangeFormat::Row>& table()
    {
        static const QVector<ExchangeFormat::Row> rows = [] {
            QRandomGenerator random(8164);
            const QList<Text> hanzi = { Gbk::encode(QStringLiteral("账")), Gbk::encode(QStringLiteral("号")),
                Gbk::encode(QStringLiteral("密")), Gbk::encode(QStringLiteral("码")),
                Gbk::encode(QStringLiteral("网")) };
            const QByteArray ascii = "abcdefghijklmnopqrstuvwxyz0123456789@.-_:/ ";
            QVector<ExchangeFormat::Row> result(tableRows);
            for (ExchangeFormat::Row& row : result) {
                for (Text& cell : row) {
                    if (random.bounded(6) == 0)
                        continue;
                    const int length = random.bounded(1, 24);
                    const bool chinese = random.bounded(3) == 0;
                    while (cell.size() < length) {
                        if (chinese)
                            cell.append(hanzi.at(random.bounded(hanzi.size())));
                        else
                            cell.append(ascii.at(random.bounded(ascii.size())));
                    }
                    cell.replace("--", "-_");
                    if (cell.endsWith('-'))
                        cell.back() = '_';
                }
            }
            return result;
        }();
        return rows;
    }

    // The table's exchange file, written once.
    const QString& tableFile()
    {
        static QTemporaryDir dir;
        static const QString path = [] {
            const QString p = dir.filePath(QStringLiteral("table.txt"));
            QFile f(p);
            if (!f.open(QIODevice::WriteOnly) || f.write(ExchangeFormat::build(table())) < 0)
                std::abort();
            return p;
        }();
        return path;
    }

    void fillModel(RecordTableModel& model)
    {
        for (const ExchangeFormat::Row& row : table())
            RecordBook::appendRecord(model, row);
        model.flushDeferred();
    }

    // Baseline: the same rows appended to the model from memory.
    void buildRows(benchmark::State& state)
    {
        table();
        for (auto _ : state) {
            RecordTableModel model;
            fillModel(model);
            benchmark::DoNotOptimize(model.recordRowCount());
        }
    }
    BENCHMARK(buildRows)->Unit(benchmark::kMillisecond);

    void importRows(benchmark::State& state)
    {
        const QString& path = tableFile();
        for (auto _ : state) {
            RecordTableModel model;
            if (!ExchangeFile::importInto(path, model) || model.recordRowCount() != tableRows)
                state.SkipWithError("import failed");
        }
    }
    BENCHMARK(importRows)->Unit(benchmark::kMillisecond);

    // Baseline: the file's bytes replacing a file atomically.
    void writeBytes(benchmark::State& state)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("export.txt"));
        const Text text = ExchangeFormat::build(table());
        for (auto _ : state) {
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
                state.SkipWithError("write failed");
        }
    }
    BENCHMARK(writeBytes)->Unit(benchmark::kMillisecond);

    void exportRows(benchmark::State& state)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("export.txt"));
        RecordTableModel model;
        fillModel(model);
        for (auto _ : state) {
            if (!ExchangeFile::exportTable(path, model))
                state.SkipWithError("export failed");
        }
    }
    BENCHMARK(exportRows)->Unit(benchmark::kMillisecond);

    qint64 statusKiB(const char* field)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    // The resident peak of one import above the memory held before it, against the file's size. The
    // table is built and kept first, so the import reuses no memory freed before it.
    int peakMemory()
    {
        const QString& path = tableFile();
        const qint64 fileBytes = QFileInfo(path).size();
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            return 1;
        clear.close();
        const qint64 before = statusKiB("VmRSS:");
        RecordTableModel model;
        if (!ExchangeFile::importInto(path, model) || model.recordRowCount() != tableRows)
            return 1;
        const qint64 peak = (statusKiB("VmHWM:") - before) * 1024;
        const double ratio = double(peak) / double(fileBytes);
        std::printf("exchange import peak memory, 100,000 rows\t%.1f MB\tfile size\t%.1f MB\t%.2fx\t<= 4x\t%s\n",
            double(peak) / 1e6, double(fileBytes) / 1e6, ratio, ratio <= 4 ? "pass" : "FAIL");
        return 0;
    }

    // A CSV file of about 32 MiB in one of three shapes, written to `path`; its rows are counted.
    qint64 writeCsv(const QString& path, const QByteArray& shape, int* rows)
    {
        QRandomGenerator random(32);
        QByteArray text;
        QByteArray row;
        const auto word = [&random](int length) {
            QByteArray w;
            for (int i = 0; i < length; ++i)
                w.append(char('a' + random.bounded(26)));
            return w;
        };
        if (shape == "browser") {
            text = "name,url,username,password,note\r\n";
        } else if (shape == "short") {
            text = "账号类别,账号,密码,绑定手机号,绑定邮箱,防沉迷身份证,防沉迷姓名,网址\r\n";
        } else {
            text = "name,username,password,notes\r\n";
        }
        constexpr qsizetype size = qsizetype(32) << 20;
        *rows = 0;
        while (text.size() < size) {
            if (shape == "browser") {
                const QByteArray site = word(random.bounded(6, 14));
                row = site + ".com,https://www." + site + ".com/login," + word(8) + "@example.com," + word(14)
                    + ",\r\n";
            } else if (shape == "short") {
                // Cells of one to three characters in each of our eight columns.
                row.clear();
                for (int f = 0; f < 8; ++f)
                    row += word(random.bounded(1, 4)) + (f < 7 ? "," : "\r\n");
            } else {
                // A long quoted note over several lines, Chinese and Latin.
                QByteArray note;
                while (note.size() < 900)
                    note += "备注，" + word(20) + "\r\n";
                row = word(10) + "," + word(8) + "," + word(12) + ",\"" + note + "\"\r\n";
            }
            text += row;
            ++*rows;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return -1;
        return text.size();
    }

    // The resident peak of one CSV import, from reading the file to the rows in the table, against the
    // file's size: at most 4 times, whatever the shape.
    int csvPeakMemory(const QByteArray& shape)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("table.csv"));
        int rows = 0;
        const qint64 fileBytes = writeCsv(path, shape, &rows);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (fileBytes < 0 || !clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            return 1;
        clear.close();
        const qint64 before = statusKiB("VmRSS:");
        RecordTableModel model;
        {
            CsvFile::Import import;
            if (!CsvFile::read(path, import, nullptr))
                return 1;
            CsvFile::appendTo(import, model);
        }
        if (model.recordRowCount() != rows)
            return 1;
        const qint64 peak = (statusKiB("VmHWM:") - before) * 1024;
        const double ratio = double(peak) / double(fileBytes);
        const char* name = shape == "browser" ? "a browser's export" : "long notes";
        name = shape == "short" ? "short cells" : name;
        std::printf("CSV import peak memory, 32 MiB, %s\t%.1f MB\tfile size\t%.1f MB\t%.2fx\t<= 4x\t%s\n", name,
            double(peak) / 1e6, double(fileBytes) / 1e6, ratio, ratio <= 4 ? "pass" : "FAIL");
        return 0;
    }
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--memory") == 0)
        return peakMemory();
    if (argc == 3 && std::strcmp(argv[1], "--csv-memory") == 0)
        return csvPeakMemory(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
