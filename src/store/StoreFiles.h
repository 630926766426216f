#pragma once

#include "store/FieldDescription.h"
#include "store/RecordStore.h"
#include "text/Text.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The two kinds of store of the program: the account directory "DL.edb" and one personal store
// per account, both in the run directory.
namespace StoreFiles
{
    constexpr int RecordFieldCount = 8;
    // The personal store's field names in book order (0 = "账号类别" .. 7 = "网址"), GBK.
    Text recordFieldName(int index);
    // The account directory's two fields, "账户" and "密码", GBK.
    Text accountFieldName();
    Text verifierFieldName();

    QString accountDirectoryPath(const QString& runDir);
    // The account name (GBK) followed by "data.edb".
    QString personalStorePath(const QString& runDir, const Text& account);

    // Creates the account directory when its file is missing: fields "账户" and "密码" (long enough
    // for a password verifier), protected by the directory password. Returns true when the file was
    // missing, that is on the first start, even if it could not be created; the caller then shows the
    // first-start notice. Leaves no store current.
    bool ensureAccountDirectory(RecordStore& store, const QString& runDir, QVector<FieldDescription>& accountFieldList,
        const QByteArray& directoryPassword);
    // Creates the account's personal store with its eight fields when its file is missing,
    // protected by the user's login password. Leaves no store current.
    void ensurePersonalStore(RecordStore& store, const QString& runDir, const Text& account,
        QVector<FieldDescription>& recordFieldList, const QByteArray& password);

    bool openAccountDirectory(RecordStore& store, const QString& runDir, const QByteArray& directoryPassword);
    bool openPersonalStore(RecordStore& store, const QString& runDir, const Text& account, const QByteArray& password);
    // Every record of the personal store, read in order: see RecordStore::readStore.
    bool readPersonalStore(RecordStore& store, const QString& runDir, const Text& account, const QByteArray& password,
        const RecordStore::RecordsBegin& begin, const RecordStore::RecordVisitor& visit);
    // For a save that replaces every record: see RecordStore::openStoreToReplace.
    bool openPersonalStoreToReplace(
        RecordStore& store, const QString& runDir, const Text& account, const QByteArray& password);
} // namespace StoreFiles
