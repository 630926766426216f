#include "book/RecordBook.h"

#include "store/RecordStore.h"
#include "store/StoreFiles.h"
#include "text/Gbk.h"
#include "threads/Beside.h"
#include "ui/RecordTableModel.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <charconv>

namespace
{
    // How far ahead a loop over many texts fetches their bytes, to keep several memory reads in flight.
    constexpr qsizetype PrefetchTexts = 8;

    // Fetches a text's bytes and the bookkeeping in front of them (its header, the allocator's).
    void prefetchText(const Text& text)
    {
        const quintptr data = reinterpret_cast<quintptr>(text.constData());
        __builtin_prefetch(reinterpret_cast<const void*>(data - 24));
        __builtin_prefetch(text.constData());
    }
} // namespace

Text RecordBook::passwordMask()
{
    return QByteArrayLiteral("***********");
}

Text RecordBook::buttonCaption()
{
    static const Text caption = Gbk::encode(QStringLiteral("打开网址"));
    return caption;
}

int RecordBook::addRecordRow(RecordTableModel& table, bool deferred)
{
    const int n = table.appendRow(deferred);
    table.setCellText(n, NumberColumn, QByteArray::number(n), deferred);
    table.setCellText(n, ButtonColumn, buttonCaption(), true);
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
    return table.appendRow(cells, true);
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
    // Items' texts lie apart in memory: each loop fetches those a few items ahead.
    const qsizetype listSize = hiddenPasswords.size();
    Text* items = hiddenPasswords.data();
    for (qsizetype i = n; i < listSize; ++i) {
        if (i + PrefetchTexts < listSize) {
            prefetchText(items[i + PrefetchTexts]);
        }
        items[i] = Text();
    }
    hiddenPasswords.resize(n);
    items = hiddenPasswords.data();
    table.forEachRow(1, n, [items, n](int row, const RecordTableModel::RowViews& cells) {
        if (row - 1 + PrefetchTexts < n) {
            prefetchText(items[row - 1 + PrefetchTexts]);
        }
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
            table.setCellText(i, PasswordColumn, hiddenPasswords.at(i - 1), true);
        }
        table.notifyColumnChanged(PasswordColumn);
        return;
    }
    hiddenPasswords.clear();
    hiddenPasswords.reserve(n);
    const Text mask = passwordMask();
    for (int i = 1; i <= n; ++i) {
        hiddenPasswords.append(table.cellText(i, PasswordColumn));
        table.setCellText(i, PasswordColumn, mask, true);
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

bool RecordBook::loadRecordBook(
    const StoreAccess& access, RecordTableModel& table, QList<Text>& hiddenPasswords, bool hiding, QString* error)
{
    const qsizetype listed = hiddenPasswords.size();
    QList<Text>* const hidden = hiding ? &hiddenPasswords : nullptr;
    // Views into the store's clear body, valid during each call: each row is copied once, into the table,
    // while the rest of the body is decrypted on the other core.
    const auto begin = [&](int count) {
        prepareHiddenListForAppend(table, hiddenPasswords, hiding);
        table.reserveRows(count);
        if (hidden) {
            hiddenPasswords.reserve(hiddenPasswords.size() + count);
        }
    };
    const auto visit = [&table, hidden](const QByteArrayView* values, int count) {
        std::array<QByteArrayView, FieldCount> fields;
        for (int f = 0; f < FieldCount; ++f) {
            fields[static_cast<size_t>(f)] = f < count ? values[f] : QByteArrayView();
        }
        appendRecordViews(table, fields, hidden);
    };
    if (!StoreFiles::readPersonalStore(
            access.store, access.runDirectory, access.account, access.password, begin, visit)) {
        // Rows of a body that failed part way are not kept.
        table.discardDeferredRows();
        if (hiddenPasswords.size() > listed) {
            hiddenPasswords.resize(listed);
        }
        if (!QFileInfo::exists(StoreFiles::personalStorePath(access.runDirectory, access.account))) {
            return true;
        }
        if (error) {
            *error = QStringLiteral("读取失败：数据文件无法打开，可能已损坏或正被使用");
        }
        return false;
    }
    table.flushDeferred();
    return true;
}

bool RecordBook::saveRecordBook(const StoreAccess& access, const RecordTableModel& table, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error) {
            *error = QStringLiteral("保存失败，已保存的内容没有改动\n") + reason;
        }
        return false;
    };
    // The table is scanned on the other core while the store opens; the table does not change meanwhile.
    // An oversized cell is still reported first, and then nothing is written.
    std::future<CellScan> scanning = beside([&table] { return scanRecordCells(table); });
    // Every record is replaced: the old ones are checked with the file but never decrypted.
    RecordStore& store = access.store;
    const bool opened
        = StoreFiles::openPersonalStoreToReplace(store, access.runDirectory, access.account, access.password);
    const CellScan scan = scanning.get();
    if (const auto cell = scan.oversized) {
        if (opened) {
            store.closeStore();
        }
        return fail(QStringLiteral("第 %1 行第 %2 列的内容超过 %3 字节，无法完整保存")
                        .arg(cell->first)
                        .arg(cell->second)
                        .arg(MaxFieldBytes));
    }
    if (!opened) {
        return fail(store.lastErrorString());
    }
    bool ok = store.beginTransaction();
    const int n = table.recordRowCount();
    // The book's fields by name, wherever the store keeps them; each row goes in as one record.
    std::array<int, FieldCount> numbers {};
    QList<QByteArrayView> values;
    for (int f = 0; ok && n > 0 && f < FieldCount; ++f) {
        numbers[static_cast<size_t>(f)] = store.fieldNumber(StoreFiles::recordFieldName(f));
        ok = numbers[static_cast<size_t>(f)] > 0;
        values.resize(std::max<qsizetype>(values.size(), numbers[static_cast<size_t>(f)]));
    }
    if (ok && n > 0) {
        store.reserveRecords(n, scan.bytes);
        table.forEachRow(1, n, [&](int, const RecordTableModel::RowViews& cells) {
            if (!ok) {
                return;
            }
            for (int f = 0; f < FieldCount; ++f) {
                values[numbers[static_cast<size_t>(f)] - 1] = cells[static_cast<size_t>(f) + 1];
            }
            ok = store.appendRecord({ values.constData(), size_t(values.size()) });
        });
    }
    if (ok) {
        ok = store.commitTransaction();
    } else {
        store.rollbackTransaction();
    }
    const QString reason = store.lastErrorString();
    store.closeStore();
    return ok || fail(reason);
}
