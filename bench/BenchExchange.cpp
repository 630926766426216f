// SPDX-License-Identifier: GPL-3.0-or-later

// The exchange file at 100,000 rows (about 10 MB): import against building the same rows in the
// table model, export against writing the same bytes, and with --memory the import's peak memory
// against the file's size, printed as one line of bench/run's table.
#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"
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
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--memory") == 0)
        return peakMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
