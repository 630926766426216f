// Speed of the record store on 100,000 records of eight fields (about 10 MB of text): the body's
// encoding and decoding against a plain copy of its bytes, and a whole save and open through the
// store's API, as the book does them, without a password, so that the per-record work shows.
#include "store/RecordStore.h"
#include "store/StoreFormat.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sodium.h>

#include <cstring>

namespace
{
    constexpr int records = 100000;

    QVector<FieldDescription> fields()
    {
        QVector<FieldDescription> list;
        for (int i = 0; i < 8; ++i) {
            list.append({ QByteArray("field") + QByteArray::number(i), 10, 1024 });
        }
        return list;
    }

    const StoreContents& contents()
    {
        static const StoreContents result = [] {
            QRandomGenerator random(8164);
            StoreContents c;
            c.fields = fields();
            c.records.resize(records);
            for (StoreRecord& r : c.records) {
                r.values.resize(8);
                for (Text& v : r.values) {
                    v = QByteArray(random.bounded(0, 24), 'x');
                }
            }
            return c;
        }();
        return result;
    }

    const QByteArray& body()
    {
        static const QByteArray bytes = StoreFormat::encodeBody(contents());
        return bytes;
    }

    void setBytes(benchmark::State& state)
    {
        state.SetBytesProcessed(state.iterations() * body().size());
    }

    // Baseline: copying the body's bytes once.
    void copyBody(benchmark::State& state)
    {
        for (auto _ : state) {
            QByteArray copy(body().size(), Qt::Uninitialized);
            std::memcpy(copy.data(), body().constData(), size_t(body().size()));
            benchmark::DoNotOptimize(copy.constData());
        }
        setBytes(state);
    }
    BENCHMARK(copyBody)->Unit(benchmark::kMillisecond);

    const PackedContents& packedContents()
    {
        static const PackedContents result = [] {
            PackedContents p;
            StoreFormat::decodeBody(QByteArray(body().constData(), body().size()), p);
            return p;
        }();
        return result;
    }

    void encodeBody(benchmark::State& state)
    {
        for (auto _ : state) {
            const QByteArray bytes = StoreFormat::encodeBody(packedContents());
            benchmark::DoNotOptimize(bytes.constData());
        }
        setBytes(state);
    }
    BENCHMARK(encodeBody)->Unit(benchmark::kMillisecond);

    void decodeBody(benchmark::State& state)
    {
        for (auto _ : state) {
            PackedContents decoded;
            if (!StoreFormat::decodeBody(body(), decoded)) {
                state.SkipWithError("decode failed");
            }
            benchmark::DoNotOptimize(decoded.recordCount());
        }
        setBytes(state);
    }
    BENCHMARK(decodeBody)->Unit(benchmark::kMillisecond);

    // Every record of the bench contents, one record at a time, as the book's save writes them.
    bool writeRecords(RecordStore& store)
    {
        store.reserveRecords(records, body().size());
        QByteArrayView values[8];
        for (const StoreRecord& r : contents().records) {
            for (int f = 0; f < 8; ++f) {
                values[f] = r.values[f];
            }
            if (!store.appendRecord(values)) {
                return false;
            }
        }
        return true;
    }

    // A book's save: the store opened to replace its records, every record appended in one transaction,
    // then the store closed.
    void saveThroughApi(benchmark::State& state)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bench.edb"));
        RecordStore store;
        const QVector<FieldDescription> list = fields();
        if (!store.createStore(path, list)) {
            state.SkipWithError("create failed");
            return;
        }
        for (auto _ : state) {
            bool ok = store.openStoreToReplace(path, QByteArray()) && store.beginTransaction();
            ok = ok && writeRecords(store);
            ok = ok && store.commitTransaction();
            store.closeStore();
            if (!ok) {
                state.SkipWithError("save failed");
            }
        }
        setBytes(state);
    }
    BENCHMARK(saveThroughApi)->Unit(benchmark::kMillisecond);

    // A book's load: open, then every field viewed record by record.
    void loadThroughApi(benchmark::State& state)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bench.edb"));
        RecordStore store;
        const QVector<FieldDescription> list = fields();
        bool ok = store.createStore(path, list) && store.openStore(path, QByteArray()) && store.beginTransaction();
        ok = ok && writeRecords(store);
        ok = ok && store.commitTransaction();
        store.closeStore();
        if (!ok) {
            state.SkipWithError("setup failed");
            return;
        }
        for (auto _ : state) {
            qsizetype total = 0;
            if (!store.openStore(path, QByteArray())) {
                state.SkipWithError("open failed");
            }
            const int n = store.recordCount();
            for (int k = 0; k < n; ++k) {
                for (int f = 1; f <= 8; ++f) {
                    total += store.readFieldView(f).size();
                }
                store.skipRecord();
            }
            store.closeStore();
            benchmark::DoNotOptimize(total);
        }
        setBytes(state);
    }
    BENCHMARK(loadThroughApi)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
