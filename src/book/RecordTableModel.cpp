// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/RecordTableModel.h"

#include "core/Gbk.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace
{
    // A cell this many bytes shorter than before is rewritten in its row's buffer.
    constexpr qint64 MaxInPlaceShrink = 8;

    // Decodes the cell in place: a copy of its bytes would be freed by Qt without being overwritten.
    QString decodeCell(QByteArrayView text)
    {
        // Most cells are digits and Latin letters: skip the converter for them.
        const bool ascii = std::none_of(text.cbegin(), text.cend(), [](char c) { return Gbk::isLeadByte(c); });
        // Without a lead byte in the cell, Latin-1 gives the characters directly; otherwise
        // fromRawData wraps the cell's bytes without copying them, and Gbk decodes that wrapper.
        return ascii ? QString::fromLatin1(text) : Gbk::decode(QByteArray::fromRawData(text.data(), text.size()));
    }
} // namespace

// Each cell runs from the previous cell's end to its own, so ends 1, 3, 3 over "1ab" give "1",
// "ab" and an empty third cell. The views point into `bytes`, so any later setCell that shifts or
// replaces the buffer leaves them dangling.
RecordTableModel::RowViews RecordTableModel::Row::views() const
{
    RowViews cells;
    const char* const data = bytes.constData();
    quint32 from = 0;
    for (int i = 0; i < CellCount; ++i) {
        const quint32 to = end(i);
        cells[static_cast<size_t>(i)] = QByteArrayView(data + from, to - from);
        from = to;
    }
    return cells;
}

// Three paths: equal length overwrites in place; a shrink of up to MaxInPlaceShrink bytes, from
// text outside the row, shifts the tail up; anything else builds an exact-size buffer. The ends
// from cell i onward then move by the length difference.
void RecordTableModel::Row::setCell(int i, QByteArrayView text)
{
    const quint32 from = begin(i);
    const quint32 to = end(i);
    const qsizetype oldLength = to - from;
    const qint64 delta = text.size() - oldLength;
    if (delta == 0) {
        // Same length: overwrite in place, no new buffer.
        if (oldLength > 0) {
            // memmove rather than memcpy, because the new text may overlap this row's own bytes.
            std::memmove(bytes.data() + from, text.data(), static_cast<size_t>(oldLength));
        }
        return;
    }
    // Text taken from this row's own bytes would move under the shift below.
    const auto at = reinterpret_cast<quintptr>(text.data()) - reinterpret_cast<quintptr>(bytes.constData());
    // The subtraction is unsigned, so a pointer before the buffer wraps to a huge value, and this
    // single compare tests both bounds.
    const bool insideRow = at < static_cast<quintptr>(bytes.size());
    if (delta < 0 && delta >= -MaxInPlaceShrink && !insideRow) {
        // A few bytes shorter (a renumbered row, mostly): move the rest up in place; the slack left
        // is within what the allocator rounds up anyway, and overwritten.
        char* data = bytes.data();
        std::memmove(data + from + text.size(), data + to, static_cast<size_t>(bytes.size() - to));
        if (!text.isEmpty()) {
            std::memcpy(data + from, text.data(), static_cast<size_t>(text.size()));
        }
        bytes.truncate(bytes.size() + delta);
    } else {
        // Build a fresh buffer of the exact size rather than growing one in place, so no row keeps slack;
        // the old one is overwritten as it goes.
        WipedBytes packed(bytes.size() + delta, Qt::Uninitialized);
        char* out = packed.data();
        // The parts are read from the old buffer before it is replaced, so text taken from inside
        // the row is still intact here.
        for (const QByteArrayView part : { QByteArrayView(bytes.constData(), from), text,
                 QByteArrayView(bytes.constData() + to, bytes.size() - to) }) {
            if (!part.isEmpty()) {
                std::memcpy(out, part.data(), static_cast<size_t>(part.size()));
                out += part.size();
            }
        }
        bytes = std::move(packed);
    }
    // Example: ends 1, 4, 6 and a three-byte cell 1 set to "ab" (delta -1) give ends 1, 3, 5.
    for (size_t k = static_cast<size_t>(i); k < ends.size(); ++k) {
        ends[k] = static_cast<quint32>(ends[k] + delta);
    }
}

// Sums the sizes first so the buffer is allocated once at its exact size, then copies the cells
// and records their running ends. A cell past the size of `ends` is copied but has no end of its
// own recorded.
template <typename Cells> void RecordTableModel::Row::setAll(const Cells& cells)
{
    qsizetype total = 0;
    for (const auto& cell : cells) {
        total += cell.size();
    }
    WipedBytes packed(total, Qt::Uninitialized);
    char* out = packed.data();
    quint32 at = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
        const auto& cell = cells[k];
        if (!cell.isEmpty()) {
            std::memcpy(out + at, cell.data(), static_cast<size_t>(cell.size()));
        }
        at += static_cast<quint32>(cell.size());
        if (k < ends.size()) {
            ends[k] = at;
        }
    }
    bytes = std::move(packed);
}

void RecordTableModel::Row::setTexts(const RowTexts& texts)
{
    setAll(texts);
}

RecordTableModel::RecordTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Columns are kept 0-based in m_columns; this and the accessors below take 1-based numbers. An
// out-of-range number gives width 0, a Plain kind or an empty title.
void RecordTableModel::addColumn(int width, const QString& title, ColumnKind kind)
{
    const int at = static_cast<int>(m_columns.size());
    beginInsertColumns({}, at, at);
    m_columns.append({ width, title, kind });
    endInsertColumns();
}

int RecordTableModel::columnWidth(int column) const
{
    return column >= 1 && column <= m_columns.size() ? m_columns[column - 1].width : 0;
}

RecordTableModel::ColumnKind RecordTableModel::columnKind(int column) const
{
    return column >= 1 && column <= m_columns.size() ? m_columns[column - 1].kind : ColumnKind::Plain;
}

QString RecordTableModel::columnTitle(int column) const
{
    return column >= 1 && column <= m_columns.size() ? m_columns[column - 1].title : QString();
}

void RecordTableModel::setCellCheck(int column, CellCheck check)
{
    // Set up with the columns, before any row: no repaint notice, which would count as a change.
    if (column >= 1 && column <= m_columns.size()) {
        m_columns[column - 1].check = check;
    }
}

// Runs the column's check on the cell's raw bytes; a column without a check has no problem to
// report.
QString RecordTableModel::cellProblem(int row, int column) const
{
    const CellCheck check = column >= 1 && column <= m_columns.size() ? m_columns[column - 1].check : nullptr;
    return check ? check(cellView(row, column)) : QString();
}

void RecordTableModel::setMask(int column, const QString& mask)
{
    const int before = m_maskedColumn;
    // A column outside 1 to CellCount turns masking off.
    m_maskedColumn = column >= 1 && column <= CellCount ? column : 0;
    m_mask = mask;
    // Display roles only: the cells' content is the same.
    for (const int changed : { before, m_maskedColumn }) {
        if (changed > 0 && changed <= m_columns.size() && m_shownRowCount > 0) {
            emit dataChanged(index(0, changed - 1), index(static_cast<int>(m_shownRowCount) - 1, changed - 1),
                { Qt::DisplayRole, MaskedRole });
        }
    }
}

int RecordTableModel::appendRow(RowArrival arrival)
{
    // A deferred row goes into m_rows without a notice; views, through rowCount, only see it after
    // a shown row or flushDeferred.
    const bool deferred = arrival == RowArrival::Deferred || m_concealed;
    if (deferred) {
        m_rows.emplace_back();
        return recordRowCount();
    }
    // A row shown at once shows every deferred row before it as well.
    beginInsertRows({}, static_cast<int>(m_shownRowCount), recordRowCount());
    m_rows.emplace_back();
    m_shownRowCount = m_rows.size();
    endInsertRows();
    return recordRowCount();
}

int RecordTableModel::appendRows(const QList<RowTexts>& rows, RowArrival arrival)
{
    const bool deferred = arrival == RowArrival::Deferred || m_concealed;
    if (rows.isEmpty()) {
        // An empty list still shows rows deferred earlier when this call is not deferred, as a
        // shown append would.
        if (!deferred) {
            flushDeferred();
        }
        return recordRowCount();
    }
    m_rows.reserve(m_rows.size() + rows.size());
    const bool announce = !deferred;
    if (announce) {
        beginInsertRows({}, static_cast<int>(m_shownRowCount), recordRowCount() + static_cast<int>(rows.size()) - 1);
    }
    for (const RowTexts& texts : rows) {
        m_rows.emplace_back().setAll(texts);
    }
    if (announce) {
        m_shownRowCount = m_rows.size();
        endInsertRows();
    }
    return recordRowCount();
}

int RecordTableModel::appendRow(const RowViews& cells, RowArrival arrival)
{
    const bool deferred = arrival == RowArrival::Deferred || m_concealed;
    if (!deferred) {
        beginInsertRows({}, static_cast<int>(m_shownRowCount), recordRowCount());
    }
    m_rows.emplace_back().setAll(cells);
    if (!deferred) {
        m_shownRowCount = m_rows.size();
        endInsertRows();
    }
    return recordRowCount();
}

void RecordTableModel::reserveRows(int count)
{
    if (count > 0) {
        m_rows.reserve(m_rows.size() + static_cast<size_t>(count));
    }
}

// Every cell of this column then reads as `text`, shared by all rows; cellView returns it, and
// setCellText and editCell refuse the column. An out-of-range column turns this off.
void RecordTableModel::setColumnText(int column, const Text& text)
{
    m_textColumn = column >= 1 && column <= CellCount ? column : 0;
    m_columnText = text;
}

QByteArrayView RecordTableModel::cellView(int row, int column) const
{
    // The range counts deferred rows too, not only the shown ones. Out of range gives an empty
    // view.
    if (row < 1 || row > recordRowCount() || column < 1 || column > CellCount) {
        return {};
    }
    return column == m_textColumn ? QByteArrayView(m_columnText) : m_rows[row - 1].view(column - 1);
}

Text RecordTableModel::cellText(int row, int column) const
{
    return cellView(row, column).toByteArray();
}

void RecordTableModel::setCellText(int row, int column, const Text& text, Repaint repaint)
{
    // Out-of-range cells and the shared-text column are ignored without notice.
    if (row < 1 || row > recordRowCount() || column < 1 || column > CellCount || column == m_textColumn) {
        return;
    }
    m_rows[row - 1].setCell(column - 1, text);
    // Only rows the views know get a notice, and only for columns the model has: CellCount may be
    // larger than the number of columns.
    if (repaint == Repaint::Now && isShownToViews(row) && column <= m_columns.size()) {
        const QModelIndex at = index(row - 1, column - 1);
        emit dataChanged(at, at, { Qt::DisplayRole, Qt::EditRole, BytesRole });
    }
}

// Writes each row's number as decimal text without any notice; callers follow with
// notifyColumnChanged, as sortRecords does. Only differing cells are rewritten, so "10" becoming
// "9" takes setCell's in-place shrink path.
void RecordTableModel::numberRows(int column)
{
    if (column < 1 || column > CellCount) {
        return;
    }
    char digits[16];
    const int n = recordRowCount();
    for (int row = 1; row <= n; ++row) {
        const auto printed = std::to_chars(digits, digits + sizeof digits, row);
        const QByteArrayView number(digits, printed.ptr - digits);
        Row& r = m_rows[static_cast<size_t>(row - 1)];
        if (r.view(column - 1) != number) {
            r.setCell(column - 1, number);
        }
    }
}

void RecordTableModel::notifyColumnChanged(int column)
{
    if (m_shownRowCount > 0 && column >= 1 && column <= m_columns.size()) {
        emit dataChanged(index(0, column - 1), index(static_cast<int>(m_shownRowCount) - 1, column - 1),
            { Qt::DisplayRole, Qt::EditRole, BytesRole });
    }
}

void RecordTableModel::flushDeferred()
{
    // While concealed, rows stay hidden until setConcealed(false) shows them all.
    if (!hasDeferredRows() || m_concealed) {
        return;
    }
    beginInsertRows({}, static_cast<int>(m_shownRowCount), recordRowCount() - 1);
    m_shownRowCount = m_rows.size();
    endInsertRows();
}

void RecordTableModel::setConcealed(bool concealed)
{
    if (concealed == m_concealed) {
        return;
    }
    beginResetModel();
    m_concealed = concealed;
    // Concealing reports zero rows to views; unconcealing shows every row, deferred ones included.
    m_shownRowCount = concealed ? 0 : m_rows.size();
    endResetModel();
}

void RecordTableModel::discardDeferredRows()
{
    // Removes the rows past m_shownRowCount; while concealed that count is 0, so every row is
    // removed.
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(m_shownRowCount), m_rows.end());
}

void RecordTableModel::emitRowChanged(int row, const QList<int>& roles)
{
    if (isShownToViews(row) && !m_columns.isEmpty()) {
        emit dataChanged(index(row - 1, 0), index(row - 1, columnCount() - 1), roles);
    }
}

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    // Only the shown rows: deferred rows, and all rows while concealed, are invisible to views.
    return parent.isValid() ? 0 : static_cast<int>(m_shownRowCount);
}

int RecordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const int row = index.row() + 1;
    const int column = index.column() + 1;
    switch (role) {
    case Qt::DisplayRole:
        // What the table shows, screen readers read and the view's key search matches: the mask, if any.
        return column == m_maskedColumn ? m_mask : decodeCell(cellView(row, column));
    case Qt::EditRole:
        return decodeCell(cellView(row, column));
    case MaskedRole:
        return column == m_maskedColumn;
    case BytesRole:
        return cellText(row, column);
    case SelectedRole:
        return isRowSelected(row);
    case ColumnKindRole:
        return static_cast<int>(columnKind(column));
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        const QString problem = cellProblem(row, column);
        return problem.isEmpty() ? QVariant() : QVariant(problem);
    }
    default:
        return {};
    }
}

bool RecordTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return false;
    }
    const int row = index.row() + 1;
    const int column = index.column() + 1;
    switch (role) {
    case Qt::EditRole: {
        // The encoded copy exists only for this edit and is wiped once editCell has taken it.
        Text typed = Gbk::encode(value.toString());
        const bool edited = editCell(row, column, typed);
        WipedBytes::wipe(typed);
        return edited;
    }
    case BytesRole:
        return editCell(row, column, value.toByteArray());
    case SelectedRole:
        setRowSelected(row, value.toBool());
        // Selection is a row flag, so any column's index sets the whole row.
        return true;
    default:
        return false;
    }
}

bool RecordTableModel::editCell(int row, int column, const Text& text)
{
    if (column > CellCount || column == m_textColumn) {
        return false;
    }
    // An unchanged text emits no cellEdited, so it puts no step in the undo history, yet still
    // counts as accepted.
    if (cellView(row, column) == QByteArrayView(text)) {
        return true; // nothing changes
    }
    Text before = cellText(row, column);
    setCellText(row, column, text);
    // `before` is wiped once the signal returns.
    emit cellEdited(row, column, before);
    WipedBytes::wipe(before);
    return true;
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return Qt::NoItemFlags;
    }
    // Selectable so that the view's selection model can mirror the rows' flags for accessibility.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (columnKind(index.column() + 1) == ColumnKind::Editable) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_columns.size()) {
        // Titles come from the columns; other horizontal roles go through sortHeaderData with a
        // 1-based column, and vertical headers fall back to the base class.
        return role == Qt::DisplayRole ? QVariant(m_columns[section].title) : sortHeaderData(section + 1, role);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}
