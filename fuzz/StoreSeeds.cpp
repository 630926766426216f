// SPDX-License-Identifier: GPL-3.0-or-later

// Writes the seed inputs of fuzz_store_file into a folder: real store files (the cheapest key derivation,
// so the fuzzer runs fast, and the keyed hash of the account directory), a bare body and damaged files.
// The folder keeps older seeds beside them: a version 2 store, and one without password.

#include "FuzzChecks.h"

#include "core/Gbk.h"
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    StoreFormat::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);

    const QVector<FieldDescription> fields
        = { { Gbk::encode(QStringLiteral("账号")), 10, 20 }, { "Password", 10, 1024 } };
    const auto sealed = [&fields](quint32 algorithm, QByteArray* body) {
        StoreFormat::BodyWriter writer(fields, 2, 40);
        const QByteArrayView first[] = { Gbk::encode(QStringLiteral("张三")), "s3cret" };
        const QByteArrayView second[] = { "bob", Gbk::encode(QStringLiteral("密码--一")) };
        writer.appendRecord(first);
        writer.appendRecord(second);
        StoreFormat::Key key;
        QByteArray file;
        QByteArrayView view;
        if (!StoreFormat::makeKey(FuzzChecks::storePassword, key, algorithm)
            || !writer.seal(key, FuzzChecks::storeOwner, file))
            return QByteArray();
        QByteArray opened = file;
        if (body && StoreFormat::open(opened, key, FuzzChecks::storeOwner, view) == StoreError::None)
            *body = view.toByteArray();
        return file;
    };
    QByteArray body;
    const QByteArray argon = sealed(StoreFormat::kArgon2id, &body);
    const QByteArray hashed = sealed(StoreFormat::kKeyedHash, nullptr);
    if (argon.isEmpty() || hashed.isEmpty() || body.isEmpty())
        return 1;
    QByteArray newer = argon;
    newer[8] = char(StoreFormat::kVersion + 1);
    const bool ok = save(dir, QStringLiteral("password.edb"), argon)
        && save(dir, QStringLiteral("keyed-hash.edb"), hashed) && save(dir, QStringLiteral("body.bin"), body)
        && save(dir, QStringLiteral("truncated.edb"), argon.first(StoreFormat::kMaxHeaderSize - 1))
        && save(dir, QStringLiteral("next-version.edb"), newer);
    return ok ? 0 : 1;
}
