// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/RecordTableView.h"

#include "gui/RecordTableDelegate.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

// Creates the model and the delegate with the view as their QObject parent. The operations below
// are written in 1-based rows and columns and convert at each Qt call, where indexes and sections
// are 0-based.
RecordTableView::RecordTableView(QWidget* parent)
    : QTableView(parent)
    , m_model(new RecordTableModel(this))
    , m_delegate(new RecordTableDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Selection is the model's flag, set by the book's handlers; Qt's own would fight them.
    setSelectionMode(QAbstractItemView::NoSelection);
    // F2 or typing edits the current cell; a double-click is handled below. Tab leaves the table.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Sideways by whole columns: a column at the left edge, 序号's numbers above all, is never cut.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    // Tracking on both the view and its viewport makes mouseMoveEvent arrive with no button held,
    // which is what keeps the hover cell and the hoverChanged notices current.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);

    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setMinimumSectionSize(1);
    header->setStretchLastSection(false);
    // Header clicks do nothing: no sorting and no selecting a column from the header.
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setFixedHeight(HeaderHeight);
    header->setVisible(true);

    // Uniform fixed heights: no per-row measuring, so long tables cost nothing to lay out.
    QHeaderView* rows = verticalHeader();
    // No row header is drawn; row numbers, when shown, come from the model's own number column
    // (see setNumberColumn).
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(LayoutRowHeight);

    // The model's column widths are 1-based, so header section c takes the width of model column c
    // + 1. The number column is then widened again if the row count needs it.
    connect(m_model, &QAbstractItemModel::columnsInserted, this, [this](const QModelIndex&, int first, int last) {
        for (int c = first; c <= last; ++c) {
            horizontalHeader()->resizeSection(c, m_model->columnWidth(c + 1));
        }
        fitNumberColumn();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &RecordTableView::fitNumberColumn);
    // Removing rows shifts row numbers, so the found row's frame would land on the wrong row; it
    // is dropped.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        setMarkedRow(0);
        fitNumberColumn();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        setMarkedRow(0);
        fitNumberColumn();
        // On an empty model this passes (0, -1), which mirrorSelection ignores because last <
        // first.
        mirrorSelection(0, m_model->rowCount() - 1);
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
            // Only changes to the selection flag reach the selection model; text edits leave it
            // alone.
            if (roles.contains(RecordTableModel::SelectedRole)) {
                mirrorSelection(topLeft.row(), bottomRight.row());
            }
        });
}

void RecordTableView::setNumberColumn(int column)
{
    m_numberColumn = column;
    fitNumberColumn();
}

void RecordTableView::fitNumberColumn()
{
    // m_numberColumn is 1-based, and 0 (the default) means no number column.
    if (m_numberColumn < 1 || m_numberColumn > m_model->columnCount()) {
        return;
    }
    // The item view's text margin on each side, as the style lays out a cell's text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // Sized for the total record count, which can exceed the rows the Qt model has laid out so
    // far. For 100000 records this is the advance of "100000", plus the text margin on both sides,
    // plus 2.
    const int needed = fontMetrics().horizontalAdvance(QString::number(m_model->recordRowCount())) + 2 * margin + 2;
    // The column is never made narrower than the width it was added with.
    const int width = std::max(m_model->columnWidth(m_numberColumn), needed);
    // Resizing only on a change avoids a relayout each time rows are inserted.
    if (horizontalHeader()->sectionSize(m_numberColumn - 1) != width) {
        horizontalHeader()->resizeSection(m_numberColumn - 1, width);
    }
}

void RecordTableView::setBottomReserve(int px)
{
    m_bottomReserve = px;
    updateGeometries();
}

void RecordTableView::updateGeometries()
{
    // A view that showed the last row keeps showing it whole when a scroll bar appears and takes room.
    QScrollBar* bar = verticalScrollBar();
    // Read before the base relayout, which can move the maximum. Example: at value 900 of 900, a
    // new row raises the maximum to 940, and the view is put back at 940.
    const bool atEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
    // The table sets its margins for the header here; the reserve goes on top of them.
    QTableView::updateGeometries();
    const QMargins margins = viewportMargins();
    // Margins are set only when they differ, so a repeated call changes nothing.
    if (margins.bottom() != m_bottomReserve) {
        setViewportMargins(margins.left(), margins.top(), margins.right(), m_bottomReserve);
    }
    if (atEnd) {
        bar->setValue(bar->maximum());
    }
}

void RecordTableView::setMarkedRow(int row)
{
    // The whole viewport is repainted because both the old frame and the new one must be redrawn.
    if (row != m_markedRow) {
        m_markedRow = row;
        viewport()->update();
    }
}

void RecordTableView::paintEvent(QPaintEvent* event)
{
    // Cells are painted first; the current-cell frame and the found-row frame are drawn over them.
    QTableView::paintEvent(event);
    QPainter painter(viewport());
    paintCurrentCell(painter);
    // A marked row beyond the rows the Qt model has laid out gets no frame yet.
    if (m_markedRow < 1 || m_markedRow > m_model->rowCount()) {
        return;
    }
    const QModelIndex first = m_model->index(m_markedRow - 1, 0);
    const QModelIndex last = m_model->index(m_markedRow - 1, m_model->columnCount() - 1);
    // The frame spans from the first column's cell to the last column's cell. Trimming one pixel
    // keeps its right and bottom edges inside the row.
    const QRect rect = visualRect(first).united(visualRect(last)).adjusted(0, 0, -1, -1);
    painter.setPen(QPen(findFrameColour(), 2));
    painter.drawRect(rect);
}

void RecordTableView::addColumn(int width, const QString& title, ColumnKind kind)
{
    m_model->addColumn(width, title, kind);
}

// Counts every record, which may be more than QAbstractItemModel::rowCount reports before all rows
// are laid out.
int RecordTableView::rowCount() const
{
    return m_model->recordRowCount();
}

int RecordTableView::appendRow(RowArrival arrival)
{
    return m_model->appendRow(arrival);
}

Text RecordTableView::getCellText(int row, int column) const
{
    return m_model->cellText(row, column);
}

void RecordTableView::setCellText(int row, int column, const Text& text, Repaint repaint)
{
    m_model->setCellText(row, column, text, repaint);
}

bool RecordTableView::isRowSelected(int row) const
{
    return m_model->isRowSelected(row);
}

void RecordTableView::setRowSelected(int row, bool selected)
{
    m_model->setRowSelected(row, selected);
    viewport()->update();
}

void RecordTableView::removeSelectedRows()
{
    m_model->removeSelectedRows();
}

// Old row numbers in the press and find state would point at rows that no longer exist. The
// geometry is updated before the scroll bar is reset, so its range has already shrunk.
void RecordTableView::removeAllRows()
{
    m_model->removeAllRows();
    m_markedRow = 0;
    m_pressRow = 0;
    m_rightPressRow = 0;
    updateGeometries();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void RecordTableView::scrollToRow(int row)
{
    // Checked against all records. Below, the target is clamped to the laid-out rows: asking for
    // row 500 when 300 are laid out scrolls to row 300.
    if (row < 1 || row > rowCount()) {
        return;
    }
    // The scroll range must know about rows inserted since the last layout.
    executeDelayedItemsLayout();
    updateGeometries();
    // The scroll bar's maximum puts the last row at the bottom of the view; setValue clamps to it.
    verticalScrollBar()->setValue(verticalHeader()->sectionPosition(qMin(row, m_model->rowCount()) - 1));
}

void RecordTableView::redrawTable()
{
    m_model->flushDeferred();
    viewport()->update();
}

void RecordTableView::setRowHeight(int px)
{
    // With the Fixed resize mode, the default size is the height of every row.
    verticalHeader()->setDefaultSectionSize(px);
}

int RecordTableView::uniformRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void RecordTableView::commitEdit()
{
    // m_editIndex is persistent, so it turns invalid if its row is removed while an edit is open.
    if (state() != EditingState || !m_editIndex.isValid()) {
        return;
    }
    // Committing before closing keeps the typed text. The delegate writes back only a modified
    // editor.
    if (QWidget* editor = indexWidget(m_editIndex)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

int RecordTableView::recordRowAt(const QPoint& viewportPos) const
{
    const int row = rowAt(viewportPos.y());
    // rowAt gives -1 below the last row. That becomes 0; any other row becomes its 1-based number.
    return row < 0 ? 0 : row + 1;
}

int RecordTableView::recordColumnAt(const QPoint& viewportPos) const
{
    // A point below the rows gets column 0 as well, so it reads as (0, 0).
    if (recordRowAt(viewportPos) == 0) {
        return 0;
    }
    const int column = columnAt(viewportPos.x());
    return column < 0 ? 0 : column + 1;
}

void RecordTableView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int row = recordRowAt(pos);
    const int column = recordColumnAt(pos);
    // Hover is also updated on a press, in case no move event came before it.
    updateHover(row, column);
    event->accept();
    if (event->button() == Qt::LeftButton) {
        m_pressRow = row;
        m_pressColumn = column;
        // A left press below the rows is stored as row 0, so its release reports no click.
        if (row == 0) {
            return;
        }
        // A press over a row ends an edit in progress, keeping its text, and makes its cell the current one.
        commitEdit();
        if (column > 0) {
            setCurrentIndex(m_model->index(row - 1, column - 1));
        }
        if (isButtonCell(row, column)) {
            setPressedButton(row, column);
        }
        emit rowPressed(row, column);
    } else if (event->button() == Qt::RightButton) {
        m_rightPressRow = row;
    }
}

void RecordTableView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int row = recordRowAt(pos);
    const int column = recordColumnAt(pos);
    event->accept();
    if (event->button() == Qt::LeftButton) {
        const int pressRow = m_pressRow;
        const int pressColumn = m_pressColumn;
        m_pressRow = 0;
        setPressedButton(0, 0);
        // A click needs the release on the same row as the press. The column is kept only if it
        // matches too: a press at (3,2) released at (3,4) emits rowClicked(3, 0).
        if (pressRow > 0 && row == pressRow) {
            emit rowClicked(row, column == pressColumn ? pressColumn : 0);
        }
    } else if (event->button() == Qt::RightButton) {
        const int pressRow = m_rightPressRow;
        m_rightPressRow = 0;
        if (pressRow > 0 && row == pressRow) {
            emit rowRightClicked(row, column);
        }
    }
}

void RecordTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int row = recordRowAt(pos);
    const int column = recordColumnAt(pos);
    event->accept();
    if (event->button() == Qt::RightButton) {
        // The second press of a right double-click counts as a new right press, so its release
        // still emits rowRightClicked.
        m_rightPressRow = row;
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The first click has been reported; the release that follows gives none.
    m_pressRow = 0;
    if (row == 0) {
        return;
    }
    emit cellDoubleClicked(row, column);
    commitEdit();
    // QAbstractItemView::edit(index) opens the editor with every trigger allowed, even though a
    // double-click is not among the view's edit triggers. Only editable columns open one.
    if (column > 0 && m_model->columnKind(column) == ColumnKind::Editable && row <= m_model->rowCount()) {
        const QModelIndex index = m_model->index(row - 1, column - 1);
        m_editIndex = index;
        edit(index);
    }
}

void RecordTableView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    updateHover(recordRowAt(pos), recordColumnAt(pos));
    event->accept();
}

bool RecordTableView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave) {
        // When the pointer leaves the viewport, hover goes to (0, 0), so no cell or button stays
        // drawn as hovered.
        updateHover(0, 0);
    }
    return QTableView::viewportEvent(event);
}

void RecordTableView::updateHover(int row, int column)
{
    if (row == m_hoverRow && column == m_hoverColumn) {
        return;
    }
    const int oldRow = m_hoverRow;
    const int oldColumn = m_hoverColumn;
    m_hoverRow = row;
    m_hoverColumn = column;
    // The delegate takes 0-based cells, so row or column 0 becomes -1 there, meaning none.
    m_delegate->setHoveredCell(row - 1, column - 1);
    updateCell(oldRow, oldColumn);
    updateCell(row, column);

    const bool wasInCell = oldRow > 0 && oldColumn > 0;
    const bool isInCell = row > 0 && column > 0;
    if (wasInCell) {
        // Notices for moving from (2,3) to (5,1): LeftCell(5,3), LeftRow(2,0), EnteredRow(5,0),
        // EnteredCell(5,1). Moving from (2,3) to (2,4) emits only LeftCell(2,3) and
        // EnteredCell(2,4).
        emit hoverChanged(HoverEvent::LeftCell, row, oldColumn);
    }
    if (oldRow > 0 && row != oldRow) {
        emit hoverChanged(HoverEvent::LeftRow, oldRow, 0);
    }
    if (row > 0 && row != oldRow) {
        emit hoverChanged(HoverEvent::EnteredRow, row, 0);
    }
    if (isInCell) {
        emit hoverChanged(HoverEvent::EnteredCell, row, column);
    }
}

void RecordTableView::setPressedButton(int row, int column)
{
    if (row == m_pressedButtonRow && column == m_pressedButtonColumn) {
        return;
    }
    // The release passes (0, 0), which clears the pressed button; the delegate then holds (-1,
    // -1).
    updateCell(m_pressedButtonRow, m_pressedButtonColumn);
    m_pressedButtonRow = row;
    m_pressedButtonColumn = column;
    m_delegate->setPressedCell(row - 1, column - 1);
    updateCell(row, column);
}

void RecordTableView::updateCell(int row, int column)
{
    // Row or column 0 stands for no cell, and nothing is repainted for it.
    if (row > 0 && column > 0) {
        viewport()->update(visualRect(m_model->index(row - 1, column - 1)));
    }
}

bool RecordTableView::isButtonCell(int row, int column) const
{
    // columnKind takes a 1-based column, as the rest of the view does.
    return row > 0 && column > 0 && m_model->columnKind(column) == ColumnKind::Button;
}
