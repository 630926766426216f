// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"
#include "store/PersonalStore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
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
    static constexpr int MobileColumn = 5;
    static constexpr int IdCardColumn = 7;
    static constexpr int AddressColumn = 9;
    static constexpr int ButtonColumn = 10;
    static constexpr int FieldCount = PersonalStore::FieldCount;
    static constexpr int MaxFieldBytes = PersonalStore::MaxFieldLength;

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

    // The reason a store failure gives after "读取失败：" or "保存失败，已保存的内容没有改动".
    static QString reason(StoreError error);

    // Appends the stored records (of the store, or of an earlier version of it) after the rows already in
    // the table. `error` is set when the store exists but cannot be read; a missing store loads nothing.
    static bool loadRecordBook(PersonalStore& store, RecordTableModel& table, QList<Text>& hiddenPasswords, bool hiding,
        QString* error, StoreError* cause = nullptr, int version = 0);

    // A store that cannot be opened is never a dead end: the read button then asks this question.
    struct Recovery {
        int version = 0; // the newest earlier version that opens; 0 when none does
        QString body;
        QStringList buttons;
    };
    // Whether the store itself is at fault (damaged, another password's or account's), not the moment.
    static bool needsRecovery(StoreError error);
    static Recovery recoveryFor(PersonalStore& store, const QString& loadError);
    // Sets the unreadable store aside under a dated name and starts an empty one; `notice` tells the name.
    static bool setStoreAside(PersonalStore& store, QString* notice, QString* error);

    enum class SaveOutcome {
        Saved,
        Changed, // another copy wrote the store since it was read here: nothing written, ask first
        PasswordChanged, // the store is under another login password now: nothing written, ask for it
        Failed,
    };
    // Replaces the store's content with the table, atomically; nothing changes on failure. Unless
    // `overwrite`, a store another copy changed since it was last read or written here is left alone.
    static SaveOutcome saveRecordBook(
        PersonalStore& store, const RecordTableModel& table, bool overwrite, QString* error);
};
