#include "store/StoreFiles.h"

#include "store/RecordStore.h"
#include "text/Gbk.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <iterator>

namespace
{
    constexpr int kTextType = 10;
    constexpr int kAccountLength = 20;
    // The field "密码" keeps a crypto_pwhash_str verifier, which is shorter than this.
    constexpr int kVerifierLength = crypto_pwhash_STRBYTES;
    constexpr int kRecordFieldLength = 1024;

    const char* const kRecordFieldNames[StoreFiles::RecordFieldCount]
        = { "账号类别", "账号", "密码", "绑定手机号", "绑定邮箱", "防沉迷身份证", "防沉迷姓名", "网址" };

    Text gbk(const char* utf8)
    {
        return Gbk::encode(QString::fromUtf8(utf8));
    }

    void setField(FieldDescription& field, const Text& name, int maxLength)
    {
        field.name = name;
        field.type = kTextType;
        field.maxLength = maxLength;
    }

    // Creates an empty store, then gives it its password: the steps every store goes through.
    void createProtected(
        RecordStore& store, const QString& path, const QVector<FieldDescription>& fields, const QByteArray& password)
    {
        if (!store.createStore(path, fields) || !store.openStore(path, QByteArray())) {
            return;
        }
        const bool protectedOk = store.setStorePassword(password);
        store.closeStore();
        if (!protectedOk) {
            // An unprotected leftover would never open with the password; the next start tries again.
            QFile::remove(path);
        }
    }
} // namespace

namespace StoreFiles
{
    Text recordFieldName(int index)
    {
        static const QList<Text> names = [] {
            QList<Text> list;
            for (const char* name : kRecordFieldNames) {
                list.append(gbk(name));
            }
            return list;
        }();
        return names.at(index);
    }

    Text accountFieldName()
    {
        static const Text name = gbk("账户");
        return name;
    }

    Text verifierFieldName()
    {
        static const Text name = gbk("密码");
        return name;
    }

    QString accountDirectoryPath(const QString& runDir)
    {
        return runDir + QStringLiteral("/DL.edb");
    }

    QString personalStorePath(const QString& runDir, const Text& account)
    {
        return runDir + QLatin1Char('/') + Gbk::decode(account) + QStringLiteral("data.edb");
    }

    bool ensureAccountDirectory(RecordStore& store, const QString& runDir, QVector<FieldDescription>& accountFieldList,
        const QByteArray& directoryPassword)
    {
        const QString path = accountDirectoryPath(runDir);
        if (QFileInfo::exists(path)) {
            return false;
        }
        if (accountFieldList.size() < 3) {
            accountFieldList.resize(3);
        }
        setField(accountFieldList[0], accountFieldName(), kAccountLength);
        setField(accountFieldList[1], verifierFieldName(), kVerifierLength);
        createProtected(store, path, accountFieldList, directoryPassword);
        return true;
    }

    void ensurePersonalStore(RecordStore& store, const QString& runDir, const Text& account,
        QVector<FieldDescription>& recordFieldList, const QByteArray& password)
    {
        const QString path = personalStorePath(runDir, account);
        if (QFileInfo::exists(path)) {
            return;
        }
        constexpr int count = int(std::size(kRecordFieldNames));
        if (recordFieldList.size() < count) {
            recordFieldList.resize(count);
        }
        for (int i = 0; i < count; ++i) {
            setField(recordFieldList[i], recordFieldName(i), kRecordFieldLength);
        }
        createProtected(store, path, recordFieldList, password);
    }

    bool openAccountDirectory(RecordStore& store, const QString& runDir, const QByteArray& directoryPassword)
    {
        return store.openStore(accountDirectoryPath(runDir), directoryPassword);
    }

    bool openPersonalStore(RecordStore& store, const QString& runDir, const Text& account, const QByteArray& password)
    {
        return store.openStore(personalStorePath(runDir, account), password);
    }

    bool readPersonalStore(RecordStore& store, const QString& runDir, const Text& account, const QByteArray& password,
        const RecordStore::RecordsBegin& begin, const RecordStore::RecordVisitor& visit)
    {
        return store.readStore(personalStorePath(runDir, account), password, begin, visit);
    }

    bool openPersonalStoreToReplace(
        RecordStore& store, const QString& runDir, const Text& account, const QByteArray& password)
    {
        return store.openStoreToReplace(personalStorePath(runDir, account), password);
    }
} // namespace StoreFiles
