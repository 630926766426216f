#pragma once

#include "core/Text.h"
#include "store/StoreFiles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

class RecordTableModel;

// The record book's commands on the table model, free of widgets. Rows and columns are 1-based;
// columns 2 to 9 hold a record's eight fields, column 1 the row number, column 10 the button.
class RecordBook
{
public:
    static constexpr int NumberColumn = 1;
    static constexpr int PasswordColumn = 4;
    static constexpr int AddressColumn = 9;
    static constexpr int ButtonColumn = 10;
    static constexpr int FieldCount = StoreFiles::RecordFieldCount;
    static constexpr int MaxFieldBytes = 1024;

    static Text passwordMask();
    static Text buttonCaption();

    // Appends a row numbered after the last one, with its button caption; returns its number.
    static int addRecordRow(RecordTableModel& table);
    // Appends a row holding a record's eight fields; in hiding mode the password goes to the
    // list and the cell shows the mask.
    static int appendRecord(
        RecordTableModel& table, const std::array<Text, FieldCount>& fields, QList<Text>* hiddenPasswords);
    // As above, from views of the fields' bytes: the row is packed straight from them.
    static int appendRecordViews(
        RecordTableModel& table, const std::array<QByteArrayView, FieldCount>& fields, QList<Text>* hiddenPasswords);
    static void deleteSelectedRecords(RecordTableModel& table, QList<Text>& hiddenPasswords);
    static void setPasswordHiding(RecordTableModel& table, QList<Text>& hiddenPasswords, bool hiding);
    // Loads and imports empty the list first when they add to an empty table in hiding mode.
    static void prepareHiddenListForAppend(const RecordTableModel& table, QList<Text>& hiddenPasswords, bool hiding);

    // A cell may be copied when it is not empty and holds no blank byte.
    static bool isCopyable(const Text& cell);
    // What a copy of the cell gives: its text, but in hiding mode a password cell's real password.
    static Text copiedText(
        const RecordTableModel& table, const QList<Text>& hiddenPasswords, bool hiding, int row, int column);
    // Only web addresses are handed to the shell; a bare host name gets "http://".
    static std::optional<QUrl> webAddress(const Text& cell);

    // The signed-in user's store, ready for the session: created when missing (with its password, in one
    // step) and its key derived once. A failure shows later, when a load or save reports it.
    static StoreError openPersonalStore(
        PersonalStore& store, const QString& runDirectory, const Text& account, const SecureBytes& password);
    // Wipes the store's key and the password it kept: the session is over.
    static void closePersonalStore(PersonalStore& store);

    // Appends the stored records after the rows already in the table. `error` is set when the
    // store exists but cannot be read; a missing store loads nothing.
    static bool loadRecordBook(
        PersonalStore& store, RecordTableModel& table, QList<Text>& hiddenPasswords, bool hiding, QString* error);
    enum class SaveOutcome {
        Saved,
        Changed, // another copy wrote the store since it was read here: nothing written, ask first
        Failed,
    };
    // Replaces the store's content with the table, atomically; nothing changes on failure. Unless
    // `overwrite`, a store another copy changed since it was last read or written here is left alone.
    static SaveOutcome saveRecordBook(
        PersonalStore& store, const RecordTableModel& table, bool overwrite, QString* error);
};
