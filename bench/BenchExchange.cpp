// Speed of the exchange text: splitting and building a table of 100,000 rows (about 10 MB),
// each against the plain memory scan or copy that bounds it.
#include "exchange/ExchangeFormat.h"
#include "text/Gbk.h"

#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
    constexpr int tableRows = 100000;

    // A fixed table: ASCII and GBK Chinese cells of 0 to about 24 bytes, some empty.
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
                    // Keep every cell whole through a round trip.
                    cell.replace("--", "-_");
                    if (cell.endsWith('-'))
                        cell.back() = '_';
                }
            }
            return result;
        }();
        return rows;
    }

    const Text& builtText()
    {
        static const Text text = ExchangeFormat::build(table());
        return text;
    }

    void setBytes(benchmark::State& state)
    {
        state.SetBytesProcessed(state.iterations() * builtText().size());
        state.counters["MB"] = double(builtText().size()) / 1e6;
    }

    // Baseline: count the hyphens with memchr.
    void memchrHyphens(benchmark::State& state)
    {
        const Text& text = builtText();
        for (auto _ : state) {
            qsizetype count = 0;
            const char* p = text.constData();
            const char* const end = p + text.size();
            while ((p = static_cast<const char*>(std::memchr(p, '-', size_t(end - p)))) != nullptr) {
                ++count;
                ++p;
            }
            benchmark::DoNotOptimize(count);
        }
        setBytes(state);
    }
    BENCHMARK(memchrHyphens)->Unit(benchmark::kMillisecond);

    void splitViews(benchmark::State& state)
    {
        const Text& text = builtText();
        for (auto _ : state) {
            const QList<QByteArrayView> items = ExchangeFormat::splitViews(text);
            benchmark::DoNotOptimize(items.size());
        }
        setBytes(state);
    }
    BENCHMARK(splitViews)->Unit(benchmark::kMillisecond);

    // What the import does: the separators found one by one, with no list of items.
    void scanSeparators(benchmark::State& state)
    {
        const Text& text = builtText();
        for (auto _ : state) {
            ExchangeFormat::SeparatorScanner separators(text.constData(), text.constData() + text.size());
            qsizetype count = 0;
            while (separators.next())
                ++count;
            benchmark::DoNotOptimize(count);
        }
        setBytes(state);
    }
    BENCHMARK(scanSeparators)->Unit(benchmark::kMillisecond);

    void split(benchmark::State& state)
    {
        const Text& text = builtText();
        for (auto _ : state) {
            const QList<Text> items = ExchangeFormat::split(text);
            benchmark::DoNotOptimize(items.size());
        }
        setBytes(state);
    }
    BENCHMARK(split)->Unit(benchmark::kMillisecond);

    // Baseline: the same bytes appended cell by cell into a buffer of the right size.
    void memcpyCells(benchmark::State& state)
    {
        const QVector<ExchangeFormat::Row>& rows = table();
        for (auto _ : state) {
            Text out(builtText().size(), Qt::Uninitialized);
            char* p = out.data();
            for (const ExchangeFormat::Row& row : rows) {
                for (const Text& cell : row) {
                    std::memcpy(p, cell.constData(), size_t(cell.size()));
                    p += cell.size();
                    std::memcpy(p, "--", 2);
                    p += 2;
                }
            }
            benchmark::DoNotOptimize(out.constData());
        }
        setBytes(state);
    }
    BENCHMARK(memcpyCells)->Unit(benchmark::kMillisecond);

    void buildFromRows(benchmark::State& state)
    {
        const QVector<ExchangeFormat::Row>& rows = table();
        for (auto _ : state) {
            const Text text = ExchangeFormat::build(rows);
            benchmark::DoNotOptimize(text.constData());
        }
        setBytes(state);
    }
    BENCHMARK(buildFromRows)->Unit(benchmark::kMillisecond);

    // The export's write: the built text replacing a file atomically.
    void writeFile(benchmark::State& state)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("export.txt"));
        const Text& text = builtText();
        for (auto _ : state) {
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
                state.SkipWithError("write failed");
        }
        setBytes(state);
    }
    BENCHMARK(writeFile)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
