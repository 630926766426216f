// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/PersonalStore.h"

#include "core/Gbk.h"

#include <algorithm>

#include <sodium.h>

namespace
{
    // Built once on first call. Each of the eight names is GBK-encoded, given type 10 and limited
    // to MaxFieldLength bytes, in the order fieldName() reports.
    const QVector<FieldDescription>& fields()
    {
        static const QVector<FieldDescription> list = [] {
            QVector<FieldDescription> made;
            for (const char* name :
                { "账号类别", "账号", "密码", "绑定手机号", "绑定邮箱", "防沉迷身份证", "防沉迷姓名", "网址" }) {
                made.append({ Gbk::encode(QString::fromUtf8(name)), 10, PersonalStore::MaxFieldLength });
            }
            return made;
        }();
        return list;
    }
} // namespace

QString PersonalStore::pathFor(const QString& runDir, const Text& account)
{
    // The account's GBK name decoded and followed by "data.edb": account "abc" gives runDir +
    // "/abcdata.edb".
    return runDir + QLatin1Char('/') + Gbk::decode(account) + QStringLiteral("data.edb");
}

Text PersonalStore::fieldName(int index)
{
    return fields().at(index).name;
}

StoreError PersonalStore::open(const QString& runDir, const Text& account, SecureBytes password)
{
    m_account = account;
    m_file = std::make_unique<StoreFile>(pathFor(runDir, account), account, std::move(password));
    // Callbacks that ignore everything: this load only checks that the store opens and makes its
    // version the known one.
    const StoreError error = load([](int) {}, [](const Values&) {});
    // Only Missing creates an empty store; any other error is returned as it is.
    return error == StoreError::Missing ? save(0, 0, {}, false) : error;
}

void PersonalStore::close()
{
    if (m_file) {
        m_file->forget();
    }
}

StoreError PersonalStore::load(const std::function<void(int count)>& begin,
    const std::function<void(const Values&)>& visit, int version, bool adopt)
{
    QByteArray file;
    QByteArrayView body;
    StoreError error = m_file ? m_file->load(file, body, version, adopt) : StoreError::Missing;
    // Every value whole, a zero byte in it included.
    const auto row = [&visit](const QByteArrayView* values) {
        Values fields;
        std::copy(values, values + FieldCount, fields.begin());
        visit(fields);
    };
    if (error == StoreError::None && !StoreFormat::readBody(body, FieldCount, begin, row)) {
        error = StoreError::Damaged;
    }
    // Wiped on every path, since file holds the decrypted body.
    sodium_memzero(file.data(), std::size_t(file.size()));
    return error;
}

StoreError PersonalStore::rowCount(int version, int* count)
{
    QByteArray file;
    QByteArrayView body;
    StoreError error = m_file ? m_file->load(file, body, version, false) : StoreError::Missing;
    // Loaded with adopt false, so the known version is left as it was.
    if (error == StoreError::None
        && !StoreFormat::readBody(
            body, FieldCount, [count](int n) { *count = n; }, [](const QByteArrayView*) {})) {
        error = StoreError::Damaged;
    }
    sodium_memzero(file.data(), std::size_t(file.size()));
    return error;
}

int PersonalStore::newestOpeningVersion()
{
    // Only looked at: the version on disk is not taken as known until one is chosen.
    for (int version = 1; version <= StoreFile::kKeptVersions; ++version) {
        int rows = 0;
        // Version 1 is tried first; the first that reads without error is returned.
        if (rowCount(version, &rows) == StoreError::None) {
            return version;
        }
    }
    return 0;
}

StoreError PersonalStore::setAside(QString* asideName)
{
    const StoreError error = m_file ? m_file->setAside(asideName) : StoreError::Missing;
    // After the rename an empty store takes the old name.
    return error == StoreError::None ? save(0, 0, {}, false) : error;
}

StoreError PersonalStore::save(
    int count, qsizetype valueBytes, const std::function<void(int index, Values& values)>& valuesOf, bool overwrite)
{
    if (!m_file) {
        return StoreError::Missing;
    }
    StoreFormat::BodyWriter writer(fields(), quint32(count), valueBytes);
    Values values;
    for (int i = 0; i < count; ++i) {
        // Cleared for each record, so a value valuesOf leaves unset is written empty.
        values.fill(QByteArrayView());
        valuesOf(i, values);
        for (const QByteArrayView v : values) {
            if (v.size() > MaxFieldLength) {
                // Returns before m_file->save, so a too-long value leaves the file unwritten.
                return StoreError::TooLong;
            }
        }
        writer.appendRecord(values.data());
    }
    return m_file->save(writer, overwrite);
}
