// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordBook.h"

#include "book/RecordTableModel.h"
#include "book/TableChange.h"
#include "core/Gbk.h"
#include "core/WipedBytes.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <charconv>
#include <numeric>

// A fixed string, the same whatever the password cell holds.
Text RecordBook::passwordMask()
{
    return QByteArrayLiteral("***********");
}

Text RecordBook::buttonCaption()
{
    // Encoded once, on first call, and then reused.
    static const Text caption = Gbk::encode(QStringLiteral("打开网址"));
    return caption;
}

int RecordBook::addRecordRow(RecordTableModel& table)
{
    // The new row's index becomes its number cell.
    const int n = table.appendRow();
    table.setCellText(n, NumberColumn, QByteArray::number(n));
    return n;
}

int RecordBook::appendRecord(RecordTableModel& table, const std::array<Text, FieldCount>& fields)
{
    std::array<QByteArrayView, FieldCount> views;
    for (size_t f = 0; f < views.size(); ++f) {
        views[f] = fields[f];
    }
    return appendRecordViews(table, views);
}

// The number is the count of record rows plus one, printed into a stack buffer. An int needs at
// most 11 characters, so 16 bytes is enough. The fields follow the number column in the row's
// cells.
int RecordBook::appendRecordViews(RecordTableModel& table, const std::array<QByteArrayView, FieldCount>& fields)
{
    // Deferred, and each row packed once: loads and imports of many rows stay linear.
    char number[16];
    const auto printed = std::to_chars(number, number + sizeof number, table.recordRowCount() + 1);
    RecordTableModel::RowViews cells;
    cells[NumberColumn - 1] = QByteArrayView(number, printed.ptr - number);
    for (size_t f = 0; f < fields.size(); ++f) {
        cells[f + 1] = fields[f];
    }
    return table.appendRow(cells, RowArrival::Deferred);
}

namespace
{
    // Renumbers every row after a removal and tells the view that the whole number column changed.
    void renumber(RecordTableModel& table)
    {
        table.numberRows(RecordBook::NumberColumn);
        table.notifyColumnChanged(RecordBook::NumberColumn);
    }

    // An empty selection gives no change at all. Otherwise the change holds the taken rows with
    // their places, and it is built after the renumbering.
    RecordBook::Change takeOut(RecordTableModel& table, const QString& name, std::vector<int> places)
    {
        if (places.empty()) {
            return nullptr;
        }
        RecordTableModel::RowBlock rows = table.takeRows(places);
        renumber(table);
        return TableChange::rowsRemoved(name, std::move(places), std::move(rows));
    }

    // The change starts at the first new row. With 10 rows before and 13 after, it covers rows 11
    // to 13. If no row was added, there is no change.
    RecordBook::Change appended(const QString& name, const RecordTableModel& table, int rowsBefore)
    {
        return table.recordRowCount() > rowsBefore ? TableChange::rowsAppended(name, table, rowsBefore + 1) : nullptr;
    }
} // namespace

RecordBook::Change RecordBook::newRow(RecordTableModel& table)
{
    const int n = addRecordRow(table);
    return TableChange::rowsAppended(QStringLiteral("新建"), table, n);
}

RecordBook::Change RecordBook::deleteSelectedRecords(RecordTableModel& table)
{
    // Deferred rows are brought in first, so that the selection scan covers them too. The places
    // are collected in ascending order.
    table.flushDeferred();
    std::vector<int> places;
    for (int row = 1; row <= table.recordRowCount(); ++row) {
        if (table.isRowSelected(row)) {
            places.push_back(row);
        }
    }
    return takeOut(table, QStringLiteral("删除"), std::move(places));
}

RecordBook::Change RecordBook::clearRecords(RecordTableModel& table)
{
    table.flushDeferred();
    // The places are 1 to n, every record row.
    std::vector<int> places(static_cast<size_t>(table.recordRowCount()));
    std::iota(places.begin(), places.end(), 1);
    return takeOut(table, QStringLiteral("清除所有"), std::move(places));
}

RecordBook::Change RecordBook::fillPassword(RecordTableModel& table, int row, const Text& password)
{
    // A row out of range leaves the table as it is and gives no change.
    if (row < 1 || row > table.recordRowCount()) {
        return nullptr;
    }
    Text before = table.cellText(row, PasswordColumn);
    table.setCellText(row, PasswordColumn, password);
    Change change = TableChange::cellEdited(QStringLiteral("生成密码"), table, row, PasswordColumn, before);
    // The old password is needed only to build the change, so this local copy is wiped afterwards.
    WipedBytes::wipe(before);
    return change;
}

RecordBook::Change RecordBook::cellEdited(const RecordTableModel& table, int row, int column, const Text& before)
{
    return TableChange::cellEdited(QStringLiteral("编辑"), table, row, column, before);
}

RecordBook::Change RecordBook::rowsLoaded(const RecordTableModel& table, int rowsBefore)
{
    return appended(QStringLiteral("读取"), table, rowsBefore);
}

RecordBook::Change RecordBook::rowsImported(const RecordTableModel& table, int rowsBefore)
{
    return appended(QStringLiteral("导入"), table, rowsBefore);
}

void RecordBook::setPasswordHiding(RecordTableModel& table, bool hiding)
{
    // When hiding is off, 0 is passed instead of the password column.
    table.setMask(hiding ? PasswordColumn : 0, Gbk::decode(passwordMask()));
}

bool RecordBook::isCopyable(const Text& cell)
{
    // An empty cell, or a cell holding a space, is not offered for copying.
    return !cell.isEmpty() && !cell.contains(' ');
}

std::optional<QUrl> RecordBook::webAddress(const Text& cell)
{
    const QString text = Gbk::decode(cell);
    static const QRegularExpression scheme(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bareHost(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+(/.*)?$"));
    // An explicit http or https scheme, in any letter case, must still parse to a valid URL with a
    // host.
    if (scheme.match(text).hasMatch()) {
        const QUrl url(text, QUrl::TolerantMode);
        return url.isValid() && !url.host().isEmpty() ? std::optional<QUrl>(url) : std::nullopt;
    }
    if (bareHost.match(text).hasMatch()) {
        const QUrl url(QStringLiteral("http://") + text, QUrl::TolerantMode);
        return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
    }
    return std::nullopt;
}

namespace
{
    struct CellScan {
        // Holds the (row, column) of the first cell over the limit, if there is one.
        std::optional<std::pair<int, int>> oversized;
        qsizetype bytes = 0;
    };

    // One pass over the record cells: the first one a store field cannot hold, and the bytes of them all.
    CellScan scanRecordCells(const RecordTableModel& table)
    {
        CellScan scan;
        table.forEachRow(1, table.recordRowCount(), [&scan](int row, const RecordTableModel::RowViews& cells) {
            // Columns 2 to 1 + FieldCount are the record fields. The number column is neither
            // counted nor checked.
            for (int c = 2; c <= 1 + RecordBook::FieldCount; ++c) {
                const qsizetype size = cells[static_cast<size_t>(c - 1)].size();
                scan.bytes += size;
                if (size > RecordBook::MaxFieldBytes && !scan.oversized) {
                    scan.oversized = std::make_pair(row, c);
                }
            }
        });
        return scan;
    }
} // namespace

// The store reports the row count first, so rows can be reserved, and then each record, which is
// appended deferred. The cause is set whatever the result, while error is only written on failure.
bool RecordBook::loadRecordBook(
    PersonalStore& store, RecordTableModel& table, QString* error, StoreError* cause, int version, bool adopt)
{
    const auto begin = [&table](int count) { table.reserveRows(count); };
    const auto visit = [&table](const PersonalStore::Values& values) { appendRecordViews(table, values); };
    const StoreError result = store.load(begin, visit, version, adopt);
    if (cause) {
        *cause = result;
    }
    // A missing file counts as a successful load of an empty book.
    if (result == StoreError::None || result == StoreError::Missing) {
        table.flushDeferred();
        return true;
    }
    // Rows of a body that failed part way are not kept.
    table.discardDeferredRows();
    if (error) {
        *error = QStringLiteral("读取失败：\n") + reason(result);
    }
    return false;
}

bool RecordBook::needsRecovery(StoreError error)
{
    // Only these errors lead to the recovery choice. Other load errors, such as Busy or
    // Unreadable, do not.
    return error == StoreError::Damaged || error == StoreError::WrongPassword || error == StoreError::WrongAccount
        || error == StoreError::UnsupportedVersion;
}

RecordBook::Recovery RecordBook::recoveryFor(PersonalStore& store, const QString& loadError)
{
    Recovery recovery;
    // A version greater than 0 means an earlier saved version can be opened. Its file modification
    // time is shown in the message.
    recovery.version = store.newestOpeningVersion();
    const QString setAside = QStringLiteral("改名后从空表开始");
    if (recovery.version > 0) {
        const QDateTime saved = QFileInfo(store.versionPath(recovery.version)).lastModified();
        recovery.body = loadError
            + QStringLiteral(
                "\n可以读取 %1 保存的较早版本；也可以把这个数据文件改名留存，从空表开始。不会删除任何文件。")
                  .arg(saved.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        recovery.buttons = QStringList { QStringLiteral("读取较早版本"), setAside, QStringLiteral("取消") };
    } else {
        recovery.body = loadError
            + QStringLiteral("\n没有能打开的较早版本。可以把这个数据文件改名留存，从空表开始。不会删除任何文件。");
        recovery.buttons = QStringList { setAside, QStringLiteral("取消") };
    }
    return recovery;
}

// notice and error must not be null: they are written without a check.
bool RecordBook::setStoreAside(PersonalStore& store, QString* notice, QString* error)
{
    QString asideName;
    const StoreError result = store.setAside(&asideName);
    if (result != StoreError::None) {
        *error = QStringLiteral("读取失败：\n") + reason(result);
        return false;
    }
    *notice = QStringLiteral("原数据文件已改名为 %1，现在从空表开始").arg(asideName);
    return true;
}

RecordBook::SaveOutcome RecordBook::saveRecordBook(
    PersonalStore& store, const RecordTableModel& table, bool overwrite, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error) {
            *error = QStringLiteral("保存失败，已保存的内容没有改动\n") + reason;
        }
        return SaveOutcome::Failed;
    };
    // An oversized cell is reported first, and then nothing is written.
    const CellScan scan = scanRecordCells(table);
    if (const auto cell = scan.oversized) {
        return fail(QStringLiteral("第 %1 行第 %2 列的内容超过 %3 字节，无法完整保存")
                        .arg(cell->first)
                        .arg(cell->second)
                        .arg(MaxFieldBytes));
    }
    const int n = table.recordRowCount();
    // The store counts records from 0, while table rows count from 1. The number cell is left out
    // of the values.
    const auto valuesOf = [&table](int index, PersonalStore::Values& values) {
        const RecordTableModel::RowViews cells = table.rowViews(index + 1);
        for (int f = 0; f < FieldCount; ++f) {
            values[std::size_t(f)] = cells[std::size_t(f) + 1];
        }
    };
    const StoreError result = store.save(n, scan.bytes, valuesOf, overwrite);
    switch (result) {
    case StoreError::None:
        return SaveOutcome::Saved;
    // Changed and PasswordChanged come back as their own outcomes, with no error text, so that the
    // caller can handle them.
    case StoreError::Changed:
        return SaveOutcome::Changed;
    case StoreError::PasswordChanged:
        return SaveOutcome::PasswordChanged;
    // Given its own message instead of fail's prefix, which claims the saved content was not
    // changed.
    case StoreError::NotSynced:
        // The new content is in place: saying nothing changed would be false.
        if (error) {
            *error = QStringLiteral("保存结果无法确认\n") + reason(result);
        }
        return SaveOutcome::Failed;
    default:
        return fail(reason(result));
    }
}

QString RecordBook::reason(StoreError error)
{
    switch (error) {
    case StoreError::None:
        return {};
    case StoreError::Missing:
        return QStringLiteral("数据文件不存在");
    case StoreError::Unreadable:
        return QStringLiteral("磁盘或文件夹拒绝读取数据文件");
    case StoreError::NotRegularFile:
        return QStringLiteral("不是普通文件");
    case StoreError::Busy:
        return QStringLiteral("数据文件正被另一个程序使用");
    case StoreError::Damaged:
        return QStringLiteral("数据文件已损坏");
    case StoreError::WrongPassword:
        return QStringLiteral("密码无法打开数据文件");
    case StoreError::WrongAccount:
        return QStringLiteral("数据文件不属于该账户");
    case StoreError::UnsupportedVersion:
        return QStringLiteral("数据文件的格式或密钥参数不受支持");
    case StoreError::WriteFailed:
        return QStringLiteral("磁盘或文件夹拒绝写入");
    case StoreError::NotSynced:
        return QStringLiteral("新内容已写入，但系统未能确认它已存到磁盘");
    case StoreError::SymbolicLink:
        return QStringLiteral("数据文件是符号链接，程序不会写入它指向的位置");
    case StoreError::TooLarge:
        return QStringLiteral("数据文件将超过 2 GiB 的上限");
    case StoreError::Changed:
        return QStringLiteral("数据文件在读取之后已被另一个程序修改");
    case StoreError::TooLong:
        return QStringLiteral("内容超过字段的长度");
    case StoreError::PasswordChanged:
        return QStringLiteral("登录密码已在另一处修改");
    }
    // Reached only for a value outside the named errors.
    return {};
}
