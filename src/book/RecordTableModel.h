// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"
#include "core/WipedBytes.h"

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <vector>

// The rows of the record table. Rows and columns of the table operations are 1-based, as the book's
// handlers count them; the Qt model interface underneath is 0-based as usual.
//
// A row keeps its ten cells packed into one byte buffer, so that a book of many rows costs little more
// than its text. The buffer is overwritten whenever it is released (WipedBytes): a removed, cleared or
// rewritten row leaves no text in freed memory. Rows appended "deferred" are counted by recordRowCount() at once but
// reach the views (rowCount()) only at flushDeferred(), in one insertion, so that very long appends stay linear.
// Whether appended rows reach the views at once, or wait for flushDeferred() (bulk loads).
enum class RowArrival { Now, Deferred };
// Whether a cell change repaints at once, or waits for one whole-column repaint after a loop.
enum class Repaint { Now, Later };

class RecordTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int CellCount = 10;
    using RowTexts = std::array<Text, CellCount>;
    using RowViews = std::array<QByteArrayView, CellCount>;

    enum class ColumnKind { Plain, Editable, Button };

    enum Role {
        SelectedRole = Qt::UserRole + 1, // bool: the row's selection flag
        BytesRole, // QByteArray: the cell's GBK bytes, undecoded
        ColumnKindRole, // int: the column's ColumnKind
        MaskedRole, // bool: the cell shows a mask instead of its text (an editor must echo as a password)
    };

    explicit RecordTableModel(QObject* parent = nullptr);

    // Columns, appended at the right; their widths are fixed.
    void addColumn(int width, const QString& title, ColumnKind kind);
    int columnWidth(int column) const; // 1-based; 0 outside the columns
    ColumnKind columnKind(int column) const; // 1-based; Plain outside the columns
    QString columnTitle(int column) const;
    // Why a cell of the column cannot be right (empty when it can); the cell's tooltip and accessible
    // description give it, and the delegate marks such cells. The column's cells are never refused.
    using CellCheck = QString (*)(QByteArrayView cell);
    void setCellCheck(int column, CellCheck check);
    QString cellProblem(int row, int column) const;
    // Shows every cell of the column as `mask` (column 0: none). Only the display changes: the cells keep
    // their text, and edits, copies, sorts and saves go on reading and writing it.
    void setMask(int column, const QString& mask);
    int maskedColumn() const { return m_maskedColumn; }
    // Every cell of the column holds `text` (a button's caption), kept once for the column instead of in
    // each row: a short row then fits a smaller allocation. What the rows hold in that column is not read.
    // Set up with the columns, before any row. Column 0: none.
    void setColumnText(int column, const Text& text);

    // Table operations (1-based).
    int recordRowCount() const { return static_cast<int>(m_rows.size()); }
    int appendRow(RowArrival arrival = RowArrival::Now);
    // Appends whole rows at once; returns the new count. Same deferral rule as appendRow().
    int appendRows(const QList<RowTexts>& rows, RowArrival arrival = RowArrival::Now);
    // Appends one whole row, packed in a single allocation; returns the new count. Same deferral rule.
    int appendRow(const RowViews& cells, RowArrival arrival = RowArrival::Now);
    // Makes room for this many more rows, so that a long append moves no row.
    void reserveRows(int count);
    Text cellText(int row, int column) const;
    // The cell's bytes in place, without a copy; valid until the row changes or goes.
    QByteArrayView cellView(int row, int column) const;
    // Calls visit(row, views) for the rows from `first` to `last` in order, with the row's ten cells in
    // place as cellView gives them: back to back in one buffer, followed by a zero byte, but for a column
    // of one text (setColumnText), which is that text. Rows' bytes lie
    // apart in memory: those of the rows ahead are fetched while the current one is read, which makes
    // long scans several times faster.
    template <typename Visit> void forEachRow(int first, int last, Visit&& visit) const
    {
        first = std::max(first, 1);
        last = std::min(last, recordRowCount());
        for (int row = first; row <= last; ++row) {
            visit(row, rowViews(row));
        }
    }
    // The row's ten cells in place, as forEachRow gives them (empty outside the rows).
    RowViews rowViews(int row) const
    {
        if (row < 1 || row > recordRowCount()) {
            return {};
        }
        RowViews cells = m_rows[static_cast<size_t>(row - 1)].views();
        if (m_textColumn > 0) {
            cells[static_cast<size_t>(m_textColumn - 1)] = m_columnText;
        }
        return cells;
    }
    void setCellText(int row, int column, const Text& text, Repaint repaint = Repaint::Now);
    // Writes each row's number (1, 2, ...) into the column, quietly; cells that hold theirs already are
    // not touched. Follow with notifyColumnChanged().
    void numberRows(int column);
    // One repaint notice for a whole column of the shown rows, after a loop of setCellText(..., Repaint::Later).
    void notifyColumnChanged(int column);
    bool isRowSelected(int row) const;
    // Row 0 clears the whole selection; other numbers outside 1..count change nothing.
    void setRowSelected(int row, bool selected);
    int selectedRowCount() const;
    void removeSelectedRows();
    void removeAllRows();
    // Rows out of the table, whole, for the undo history: nothing reads them but putRows().
    class RowBlock;
    // Takes the rows at these places (1-based, rising) out of the table; deferred rows are shown first.
    RowBlock takeRows(const std::vector<int>& places);
    // Puts taken rows back at their places (the same list as takeRows got), unmarked.
    void putRows(const std::vector<int>& places, RowBlock&& rows);
    void flushDeferred();
    // Drops the rows the views have not been told about yet, quietly.
    void discardDeferredRows();
    bool hasDeferredRows() const { return m_shownRowCount < m_rows.size(); }
    // A concealed model shows the views no rows (a locked book), so neither they nor screen readers through
    // them read any; the rows stay, and rows appended meanwhile wait as deferred ones do. One reset each way.
    void setConcealed(bool concealed);
    bool isConcealed() const { return m_concealed; }

    // Puts the rows in this order: row i + 1 becomes the row that was order[i] + 1. Selection flags move
    // with their rows; the views start again from the new order (one reset). An order that moves no row
    // changes nothing; returns whether rows moved.
    bool reorderRows(const std::vector<int>& order);
    // The column (1-based; 0 for none) and direction the rows were last sorted by, which the header
    // shows and tells screen readers. Buttons are never sorted.
    void setSortMark(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    bool isSortable(int column) const
    {
        return column >= 1 && column <= columnCount() && columnKind(column) != ColumnKind::Button;
    }

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A cell's text was changed through setData (an edit typed into it), from `before` to what it holds now.
    // The table's own operations (setCellText and the row operations) do not tell this.
    void cellEdited(int row, int column, const Text& before);

private:
    bool editCell(int row, int column, const Text& text);

    struct Column {
        int width = 0;
        QString title;
        ColumnKind kind = ColumnKind::Plain;
        CellCheck check = nullptr;
    };

    // Ten cells back to back in one buffer; ends[i] is where cell i ends, and the last cell ends with the
    // buffer. A short row costs its text and 56 bytes.
    struct Row {
        WipedBytes bytes;
        std::array<quint32, CellCount - 1> ends {};
        bool selected = false;

        quint32 begin(int i) const { return i == 0 ? 0 : ends[static_cast<size_t>(i - 1)]; }
        quint32 end(int i) const
        {
            return i == CellCount - 1 ? static_cast<quint32>(bytes.size()) : ends[static_cast<size_t>(i)];
        }
        QByteArrayView view(int i) const { return QByteArrayView(bytes.constData() + begin(i), end(i) - begin(i)); }
        RowViews views() const;
        void setCell(int i, QByteArrayView text);
        template <typename Cells> void setAll(const Cells& cells);
        void setTexts(const RowTexts& texts);
    };

    bool isShownToViews(int row) const { return row >= 1 && static_cast<size_t>(row) <= m_shownRowCount; }
    void emitRowChanged(int row, const QList<int>& roles);
    void removeRowRun(size_t first, size_t last);
    // Moves the unselected rows of [first, last) to its front and empties the others; returns the
    // end of the rows kept.
    size_t compactUnselected(size_t first, size_t last);
    // The header's sorting roles of a column: tip, initial order, and the order it is sorted in.
    QVariant sortHeaderData(int column, int role) const;

    std::vector<Row> m_rows;
    size_t m_shownRowCount = 0; // rows known to the views; the rest wait for flushDeferred()
    bool m_concealed = false;
    QList<Column> m_columns;
    int m_maskedColumn = 0;
    QString m_mask;
    int m_textColumn = 0;
    Text m_columnText;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

class RecordTableModel::RowBlock
{
public:
    RowBlock() = default;
    int size() const { return static_cast<int>(m_rows.size()); }

private:
    friend class RecordTableModel;
    std::vector<Row> m_rows;
};
