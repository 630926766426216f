#include "book/RecordBook.h"

#include "book/RecordTableModel.h"
#include "core/Gbk.h"
#include "store/StoreFiles.h"

#include <QRegularExpression>

#include <charconv>

Text RecordBook::passwordMask()
{
    return QByteArrayLiteral("***********");
}

Text RecordBook::buttonCaption()
{
    static const Text caption = Gbk::encode(QStringLiteral("打开网址"));
    return caption;
}

int RecordBook::addRecordRow(RecordTableModel& table)
{
    const int n = table.appendRow();
    table.setCellText(n, NumberColumn, QByteArray::number(n));
    table.setCellText(n, ButtonColumn, buttonCaption(), Repaint::Later);
    return n;
}

int RecordBook::appendRecord(
    RecordTableModel& table, const std::array<Text, FieldCount>& fields, QList<Text>* hiddenPasswords)
{
    std::array<QByteArrayView, FieldCount> views;
    for (size_t f = 0; f < views.size(); ++f) {
        views[f] = fields[f];
    }
    return appendRecordViews(table, views, hiddenPasswords);
}

int RecordBook::appendRecordViews(
    RecordTableModel& table, const std::array<QByteArrayView, FieldCount>& fields, QList<Text>* hiddenPasswords)
{
    // Deferred, and each row packed once: loads and imports of many rows stay linear.
    static const Text caption = buttonCaption();
    static const Text mask = passwordMask();
    char number[16];
    const auto printed = std::to_chars(number, number + sizeof number, table.recordRowCount() + 1);
    RecordTableModel::RowViews cells;
    cells[NumberColumn - 1] = QByteArrayView(number, printed.ptr - number);
    for (size_t f = 0; f < fields.size(); ++f) {
        cells[f + 1] = fields[f];
    }
    cells[ButtonColumn - 1] = caption;
    if (hiddenPasswords) {
        hiddenPasswords->append(fields[PasswordColumn - 2].toByteArray());
        cells[PasswordColumn - 1] = mask;
    }
    return table.appendRow(cells, RowArrival::Deferred);
}

void RecordBook::deleteSelectedRecords(RecordTableModel& table, QList<Text>& hiddenPasswords)
{
    // The list ends up as the password column of the rows that stay. Its items for those rows move up
    // with them first, so that a list in step with the table needs no new text: only items that differ
    // from their cell are replaced.
    const qsizetype listed = std::min<qsizetype>(hiddenPasswords.size(), table.recordRowCount());
    qsizetype kept = 0;
    for (qsizetype i = 0; i < listed; ++i) {
        if (!table.isRowSelected(static_cast<int>(i) + 1)) {
            if (kept != i) {
                hiddenPasswords[kept].swap(hiddenPasswords[i]);
            }
            ++kept;
        }
    }
    table.removeSelectedRows();
    const int n = table.recordRowCount();
    table.numberRows(NumberColumn);
    table.notifyColumnChanged(NumberColumn);
    hiddenPasswords.resize(n);
    Text* items = hiddenPasswords.data();
    table.forEachRow(1, n, [items](int row, const RecordTableModel::RowViews& cells) {
        Text& item = items[row - 1];
        const QByteArrayView password = cells[PasswordColumn - 1];
        if (item != password) {
            item = password.toByteArray();
        }
    });
}

void RecordBook::setPasswordHiding(RecordTableModel& table, QList<Text>& hiddenPasswords, bool hiding)
{
    const int n = table.recordRowCount();
    if (!hiding) {
        // Never read past the list: rows without an item keep what they show.
        const int restorable = std::min(n, static_cast<int>(hiddenPasswords.size()));
        for (int i = 1; i <= restorable; ++i) {
            table.setCellText(i, PasswordColumn, hiddenPasswords.at(i - 1), Repaint::Later);
        }
        table.notifyColumnChanged(PasswordColumn);
        return;
    }
    hiddenPasswords.clear();
    hiddenPasswords.reserve(n);
    const Text mask = passwordMask();
    for (int i = 1; i <= n; ++i) {
        hiddenPasswords.append(table.cellText(i, PasswordColumn));
        table.setCellText(i, PasswordColumn, mask, Repaint::Later);
    }
    table.notifyColumnChanged(PasswordColumn);
}

void RecordBook::prepareHiddenListForAppend(const RecordTableModel& table, QList<Text>& hiddenPasswords, bool hiding)
{
    if (hiding && table.recordRowCount() == 0) {
        hiddenPasswords.clear();
    }
}

bool RecordBook::isCopyable(const Text& cell)
{
    return !cell.isEmpty() && !cell.contains(' ');
}

Text RecordBook::copiedText(
    const RecordTableModel& table, const QList<Text>& hiddenPasswords, bool hiding, int row, int column)
{
    if (hiding && column == PasswordColumn && row >= 1 && row <= hiddenPasswords.size()) {
        return hiddenPasswords.at(row - 1);
    }
    return table.cellText(row, column);
}

std::optional<QUrl> RecordBook::webAddress(const Text& cell)
{
    const QString text = Gbk::decode(cell);
    static const QRegularExpression scheme(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bareHost(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+(/.*)?$"));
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
        std::optional<std::pair<int, int>> oversized;
        qsizetype bytes = 0;
    };

    // One pass over the record cells: the first one a store field cannot hold, and the bytes of them all.
    CellScan scanRecordCells(const RecordTableModel& table)
    {
        CellScan scan;
        table.forEachRow(1, table.recordRowCount(), [&scan](int row, const RecordTableModel::RowViews& cells) {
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

StoreError RecordBook::openPersonalStore(
    PersonalStore& store, const QString& runDirectory, const Text& account, const SecureBytes& password)
{
    return store.prepare(runDirectory, account, QByteArrayView(password.chars(), qsizetype(password.size())));
}

void RecordBook::closePersonalStore(PersonalStore& store)
{
    store.clear();
}

bool RecordBook::loadRecordBook(
    PersonalStore& store, RecordTableModel& table, QList<Text>& hiddenPasswords, bool hiding, QString* error)
{
    const qsizetype listed = hiddenPasswords.size();
    QList<Text>* const hidden = hiding ? &hiddenPasswords : nullptr;
    const auto begin = [&](int count) {
        prepareHiddenListForAppend(table, hiddenPasswords, hiding);
        table.reserveRows(count);
        if (hidden) {
            hiddenPasswords.reserve(hiddenPasswords.size() + count);
        }
    };
    const auto visit
        = [&table, hidden](const PersonalStore::Values& values) { appendRecordViews(table, values, hidden); };
    const StoreError result = store.load(begin, visit);
    if (result == StoreError::None || result == StoreError::Missing) {
        table.flushDeferred();
        return true;
    }
    // Rows of a body that failed part way are not kept.
    table.discardDeferredRows();
    if (hiddenPasswords.size() > listed) {
        hiddenPasswords.resize(listed);
    }
    if (error) {
        *error = QStringLiteral("读取失败：\n") + RecordStore::errorString(result);
    }
    return false;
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
    case StoreError::Changed:
        return SaveOutcome::Changed;
    case StoreError::NotSynced:
        // The new content is in place: saying nothing changed would be false.
        if (error) {
            *error = QStringLiteral("保存结果无法确认\n") + RecordStore::errorString(result);
        }
        return SaveOutcome::Failed;
    default:
        return fail(RecordStore::errorString(result));
    }
}
