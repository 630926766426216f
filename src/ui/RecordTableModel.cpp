/*
 * Holds table records as rows of packed byte cells, each with a selection flag, and serves them to
 * Qt views. Each row keeps its cells in one buffer along with the cumulative end offset of every
 * cell, so reads slice the buffer and writes repack it. Deferred appends store rows that views
 * cannot see: only the first m_laidOut rows are announced, until a shown append or flushDeferred
 * announces the rest. Public methods take 1-based rows and columns, and the Qt overrides convert
 * from 0-based indexes. Cells hold GB18030 bytes, decoded only for the display and edit roles.
 */
#include "ui/RecordTableModel.h"

#include "text/Gbk.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Past this many separate runs of selected rows one reset is cheaper than a removal per run.
    constexpr int MaxRemovalRuns = 64;

    QString decodeCell(const Text& text)
    {
        // Most cells are digits and Latin letters: skip the converter for them.
        const bool ascii = std::none_of(text.cbegin(), text.cend(), [](char c) { return Gbk::isLeadByte(c); });
        return ascii ? QString::fromLatin1(text) : Gbk::decode(text);
    }
} // namespace

Text RecordTableModel::Row::cell(int i) const
{
    // Cell i spans [ends[i-1], ends[i]) of bytes, and cell 0 starts at 0. For example, ends
    // {3,3,7} makes cell 1 empty and gives cell 2 the four bytes 3..6.
    const quint32 begin = i == 0 ? 0 : ends[i - 1];
    return bytes.mid(begin, ends[i] - begin);
}

void RecordTableModel::Row::setCell(int i, const Text& text)
{
    const quint32 begin = i == 0 ? 0 : ends[i - 1];
    const qsizetype oldLength = ends[i] - begin;
    if (text.size() == oldLength) {
        // Same length (a renumbered row, mostly): overwrite in place, no new buffer.
        if (oldLength > 0) {
            std::memcpy(bytes.data() + begin, text.constData(), static_cast<size_t>(oldLength));
        }
        return;
    }
    // Build a fresh buffer of the exact size rather than growing one in place, so no row keeps slack.
    QByteArray packed;
    packed.reserve(bytes.size() - oldLength + text.size());
    // Example: bytes "abcXYZ" with ends {3,6} and setCell(0, "a") packs "a" then "XYZ". The delta
    // is -2 and ends become {1,4}.
    packed.append(bytes.constData(), begin);
    packed.append(text);
    packed.append(bytes.constData() + ends[i], bytes.size() - ends[i]);
    bytes = packed;
    const qint64 delta = text.size() - oldLength;
    // Shifting from i on moves this cell's end and every later one, while earlier ends stay as
    // they are.
    for (int k = i; k < CellCount; ++k) {
        ends[k] = static_cast<quint32>(ends[k] + delta);
    }
}

template <typename Cells> void RecordTableModel::Row::setAll(const Cells& cells)
{
    // cells must hold exactly CellCount entries. The total sums every entry while the copy loop
    // reads CellCount of them, and the uninitialized buffer is filled only when the two agree.
    qsizetype total = 0;
    for (const auto& cell : cells) {
        total += cell.size();
    }
    QByteArray packed(total, Qt::Uninitialized);
    char* out = packed.data();
    quint32 end = 0;
    for (int k = 0; k < CellCount; ++k) {
        const auto& cell = cells[static_cast<size_t>(k)];
        // An empty cell copies nothing but still records its end, equal to the previous one.
        if (!cell.isEmpty()) {
            std::memcpy(out + end, cell.data(), static_cast<size_t>(cell.size()));
        }
        end += static_cast<quint32>(cell.size());
        ends[k] = end;
    }
    bytes = std::move(packed);
}

RecordTableModel::RecordTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void RecordTableModel::addColumn(int width, const QString& title, ColumnKind kind)
{
    const int at = static_cast<int>(m_columns.size());
    beginInsertColumns({}, at, at);
    m_columns.append({ width, title, kind });
    endInsertColumns();
}

int RecordTableModel::columnWidth(int column) const
{
    // Column 1 is m_columns[0]. Numbers outside 1..column count give 0 here, Plain for the kind
    // and an empty title.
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

int RecordTableModel::appendRow(bool deferred)
{
    // A deferred row is stored without any signal, so rowCount and the views stay unchanged until
    // a later shown append or flushDeferred.
    if (deferred) {
        m_rows.emplace_back();
        return recordRowCount();
    }
    // A row shown at once shows every deferred row before it as well.
    beginInsertRows({}, static_cast<int>(m_laidOut), recordRowCount());
    m_rows.emplace_back();
    m_laidOut = m_rows.size();
    endInsertRows();
    return recordRowCount();
}

int RecordTableModel::appendRows(const QList<RowTexts>& rows, bool deferred)
{
    // An empty batch adds nothing, but a shown call still announces the rows deferred earlier.
    if (rows.isEmpty()) {
        if (!deferred) {
            flushDeferred();
        }
        return recordRowCount();
    }
    m_rows.reserve(m_rows.size() + rows.size());
    const bool announce = !deferred;
    if (announce) {
        beginInsertRows({}, static_cast<int>(m_laidOut), recordRowCount() + static_cast<int>(rows.size()) - 1);
    }
    for (const RowTexts& texts : rows) {
        m_rows.emplace_back().setAll(texts);
    }
    if (announce) {
        m_laidOut = m_rows.size();
        endInsertRows();
    }
    return recordRowCount();
}

int RecordTableModel::appendRow(const RowViews& cells, bool deferred)
{
    if (!deferred) {
        beginInsertRows({}, static_cast<int>(m_laidOut), recordRowCount());
    }
    m_rows.emplace_back().setAll(cells);
    if (!deferred) {
        m_laidOut = m_rows.size();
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

QByteArrayView RecordTableModel::cellView(int row, int column) const
{
    // Columns are bounded by CellCount, not by the column list, so cells exist for columns no view
    // shows. Deferred rows are readable too.
    if (row < 1 || row > recordRowCount() || column < 1 || column > CellCount) {
        return {};
    }
    const Row& r = m_rows[row - 1];
    const quint32 begin = column == 1 ? 0 : r.ends[column - 2];
    // The view points into the row's buffer without copying, and holds only until that row's cells
    // are set again or the row is removed.
    return QByteArrayView(r.bytes.constData() + begin, r.ends[column - 1] - begin);
}

Text RecordTableModel::cellText(int row, int column) const
{
    if (row < 1 || row > recordRowCount() || column < 1 || column > CellCount) {
        return {};
    }
    return m_rows[row - 1].cell(column - 1);
}

void RecordTableModel::setCellText(int row, int column, const Text& text, bool noRepaint)
{
    if (row < 1 || row > recordRowCount() || column < 1 || column > CellCount) {
        return;
    }
    // Deferred rows and unshown columns are stored like any other. Only a laid-out row in a shown
    // column is signalled, and noRepaint skips even that, leaving notifyColumnChanged to repaint a
    // whole column later.
    m_rows[row - 1].setCell(column - 1, text);
    if (!noRepaint && isLaidOut(row) && column <= m_columns.size()) {
        const QModelIndex at = index(row - 1, column - 1);
        emit dataChanged(at, at, { Qt::DisplayRole, Qt::EditRole, BytesRole });
    }
}

void RecordTableModel::notifyColumnChanged(int column)
{
    if (m_laidOut > 0 && column >= 1 && column <= m_columns.size()) {
        emit dataChanged(index(0, column - 1), index(static_cast<int>(m_laidOut) - 1, column - 1),
            { Qt::DisplayRole, Qt::EditRole, BytesRole });
    }
}

bool RecordTableModel::isRowSelected(int row) const
{
    return row >= 1 && row <= recordRowCount() && m_rows[row - 1].selected;
}

void RecordTableModel::setRowSelected(int row, bool selected)
{
    // Row 0 clears every stored row, deferred ones included. It repaints only if a laid-out row
    // was selected, since views do not know the others.
    if (row == 0) {
        bool changedShown = false;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            changedShown |= m_rows[i].selected && i < m_laidOut;
            m_rows[i].selected = false;
        }
        if (changedShown && !m_columns.isEmpty()) {
            emit dataChanged(index(0, 0), index(static_cast<int>(m_laidOut) - 1, columnCount() - 1), { SelectedRole });
        }
        return;
    }
    if (row < 1 || row > recordRowCount() || m_rows[row - 1].selected == selected) {
        return;
    }
    m_rows[row - 1].selected = selected;
    emitRowChanged(row, { SelectedRole });
}

int RecordTableModel::selectedRowCount() const
{
    return static_cast<int>(std::count_if(m_rows.cbegin(), m_rows.cend(), [](const Row& r) { return r.selected; }));
}

void RecordTableModel::removeSelectedRows()
{
    const auto isSelected = [](const Row& r) { return r.selected; };
    // Deferred rows are unknown to the views: drop them quietly.
    const auto tail = m_rows.begin() + static_cast<std::ptrdiff_t>(m_laidOut);
    // remove_if keeps the order of the remaining deferred rows. This runs first so the passes
    // below see only laid-out rows.
    m_rows.erase(std::remove_if(tail, m_rows.end(), isSelected), m_rows.end());

    // Runs of selected rows among the rows the views know.
    QList<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < m_laidOut; ++i) {
        if (!m_rows[i].selected) {
            continue;
        }
        // A row right after the last run's end extends that run: selected rows 2, 3 and 7 give
        // runs (2,3) and (7,7).
        if (!runs.isEmpty() && runs.last().second + 1 == i) {
            runs.last().second = i;
        } else {
            runs.append({ i, i });
        }
    }
    if (runs.isEmpty()) {
        return;
    }
    if (runs.size() <= MaxRemovalRuns) {
        // Back to front, so earlier runs keep their indexes: removing (7,7) before (2,3) leaves
        // rows 2 and 3 in place.
        for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
            removeRowRun(run->first, run->second);
        }
        return;
    }
    // Many scattered rows: one linear pass under a reset keeps this O(n).
    beginResetModel();
    const auto laidEnd = m_rows.begin() + static_cast<std::ptrdiff_t>(m_laidOut);
    // remove_if keeps the order of unselected rows, and m_laidOut drops by the count removed so
    // deferred rows stay after it.
    const auto kept = std::remove_if(m_rows.begin(), laidEnd, isSelected);
    const size_t removed = static_cast<size_t>(laidEnd - kept);
    m_rows.erase(kept, laidEnd);
    m_laidOut -= removed;
    endResetModel();
}

void RecordTableModel::removeRowRun(size_t first, size_t last)
{
    // first and last are 0-based indexes inside the laid-out range. m_laidOut shrinks by the run
    // length so it still counts the rows views know.
    beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
    m_rows.erase(
        m_rows.begin() + static_cast<std::ptrdiff_t>(first), m_rows.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    m_laidOut -= last - first + 1;
    endRemoveRows();
}

void RecordTableModel::removeAllRows()
{
    // Views are told only when they know rows. The second clear also drops deferred rows, and
    // shrink_to_fit releases the storage.
    if (m_laidOut > 0) {
        beginRemoveRows({}, 0, static_cast<int>(m_laidOut) - 1);
        m_rows.clear();
        m_laidOut = 0;
        endRemoveRows();
    }
    m_rows.clear();
    m_rows.shrink_to_fit();
}

void RecordTableModel::flushDeferred()
{
    if (!hasDeferredRows()) {
        return;
    }
    beginInsertRows({}, static_cast<int>(m_laidOut), recordRowCount() - 1);
    m_laidOut = m_rows.size();
    endInsertRows();
}

void RecordTableModel::discardDeferredRows()
{
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(m_laidOut), m_rows.end());
}

void RecordTableModel::emitRowChanged(int row, const QList<int>& roles)
{
    if (isLaidOut(row) && !m_columns.isEmpty()) {
        emit dataChanged(index(row - 1, 0), index(row - 1, columnCount() - 1), roles);
    }
}

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    // Reports only laid-out rows, which hides deferred rows from every view.
    return parent.isValid() ? 0 : static_cast<int>(m_laidOut);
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
    // Qt indexes are 0-based, while the row and cell methods take 1-based numbers.
    const int row = index.row() + 1;
    const int column = index.column() + 1;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return decodeCell(cellText(row, column));
    case BytesRole:
        return cellText(row, column);
    case SelectedRole:
        return isRowSelected(row);
    case ColumnKindRole:
        return static_cast<int>(columnKind(column));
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
    case Qt::EditRole:
        // checkIndex bounds the column only by the column list, so the false return reports a
        // column that setCellText would skip silently.
        if (column > CellCount) {
            return false;
        }
        // Edited text is stored as GB18030 bytes, the form decodeCell reads back.
        setCellText(row, column, Gbk::encode(value.toString()));
        return true;
    case BytesRole:
        if (column > CellCount) {
            return false;
        }
        setCellText(row, column, value.toByteArray());
        return true;
    case SelectedRole:
        setRowSelected(row, value.toBool());
        return true;
    default:
        return false;
    }
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (columnKind(index.column() + 1) == ColumnKind::Editable) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_columns.size()) {
        return role == Qt::DisplayRole ? QVariant(m_columns[section].title) : QVariant();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}
