// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "book/TableChange.h"
#include "core/Text.h"
#include "store/PersonalStore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <memory>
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

    // Appends a row numbered after the last one; returns its number.
    static int addRecordRow(RecordTableModel& table);
    // Appends a row holding a record's eight fields.
    static int appendRecord(RecordTableModel& table, const std::array<Text, FieldCount>& fields);
    // As above, from views of the fields' bytes: the row is packed straight from them.
    static int appendRecordViews(RecordTableModel& table, const std::array<QByteArrayView, FieldCount>& fields);

    // The commands that change rows. Each returns what it changed, for the undo history; null when it
    // changed nothing.
    using Change = std::unique_ptr<TableChange>;
    // 新建: a row numbered after the last one.
    static Change newRow(RecordTableModel& table);
    // 删除: the marked rows, exactly those, and the rows after them numbered again.
    static Change deleteSelectedRecords(RecordTableModel& table);
    // 清除所有.
    static Change clearRecords(RecordTableModel& table);
    // 生成密码: the row's password replaced by a generated one.
    static Change fillPassword(RecordTableModel& table, int row, const Text& password);
    // An edit typed into a cell, which held `before`.
    static Change cellEdited(const RecordTableModel& table, int row, int column, const Text& before);
    // The rows after `rowsBefore` came from a load (读取) or an import (导入).
    static Change rowsLoaded(const RecordTableModel& table, int rowsBefore);
    static Change rowsImported(const RecordTableModel& table, int rowsBefore);

    // Hiding mode shows the password column as masks; the cells keep the real passwords.
    static void setPasswordHiding(RecordTableModel& table, bool hiding);

    // A cell may be copied when it is not empty and holds no blank byte.
    static bool isCopyable(const Text& cell);
    // Only web addresses are handed to the shell; a bare host name gets "http://".
    static std::optional<QUrl> webAddress(const Text& cell);

    // The reason a store failure gives after "读取失败：" or "保存失败，已保存的内容没有改动".
    static QString reason(StoreError error);

    // Appends the stored records (of the store, or of an earlier version of it) after the rows already in
    // the table. `error` is set when the store exists but cannot be read; a missing store loads nothing. An
    // earlier version loaded without `adopt` leaves the version known as it was: a save still finds another
    // copy's write (the way out of an unreadable store adopts it).
    static bool loadRecordBook(PersonalStore& store, RecordTableModel& table, QString* error,
        StoreError* cause = nullptr, int version = 0, bool adopt = true);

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
