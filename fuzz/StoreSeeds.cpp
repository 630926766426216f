// Writes the seed inputs of fuzz_store_file into a folder: real store files with and without
// password (the cheapest key derivation, so the fuzzer runs fast), a bare body and two damaged files.

#include "FuzzChecks.h"

#include "core/Gbk.h"
#include "store/RecordStore.h"
#include "store/StoreFormat.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

#include <cstdio>

namespace
{
    bool save(const QDir& dir, const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return false;
        }
        return true;
    }

    StoreRecord record(const QList<Text>& values, bool deleted)
    {
        StoreRecord r;
        r.values = values;
        r.deleted = deleted;
        return r;
    }
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    RecordStore::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);

    StoreContents contents;
    contents.fields = { { Gbk::encode(QStringLiteral("账号")), 10, 20 }, { "Password", 10, 1024 } };
    contents.records = {
        record({ Gbk::encode(QStringLiteral("张三")), "s3cret" }, false),
        record({ "", "" }, true),
        record({ "bob", Gbk::encode(QStringLiteral("密码--一")) }, false),
    };

    QByteArray plain;
    QByteArray sealed;
    if (!StoreFormat::encode(contents, QByteArrayView(), plain)
        || !StoreFormat::encode(contents, FuzzChecks::storePassword, sealed))
        return 1;
    // The clear body of a store without password, for the body decoder behind the seal.
    StoreFormat::Key key;
    QByteArray opened;
    QByteArrayView body;
    if (!StoreFormat::makeKey({}, key) || !StoreFormat::encode(contents, key, opened)
        || StoreFormat::open(opened, key, body) != StoreError::None)
        return 1;
    QByteArray newer = plain;
    newer[StoreFormat::kVersionOffset] = char(StoreFormat::kVersion + 1);
    const bool ok = save(dir, QStringLiteral("no-password.edb"), plain)
        && save(dir, QStringLiteral("password.edb"), sealed)
        && save(dir, QStringLiteral("body.bin"), body.toByteArray())
        && save(dir, QStringLiteral("truncated.edb"), plain.first(StoreFormat::kHeaderSize - 1))
        && save(dir, QStringLiteral("next-version.edb"), newer);
    return ok ? 0 : 1;
}
