// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "book/RecordTableModel.h"
#include "core/Text.h"

#include <QPersistentModelIndex>
#include <QTableView>

class QPainter;
class RecordTableDelegate;
class SecretClipboard;

// The record table: fixed-width columns over a RecordTableModel, uniform row heights, rows selected
// by the model's flag (the handlers decide what a press selects), and the table's notices.
// Rows and columns of the operations and notices are 1-based.
enum class HoverEvent { LeftCell, LeftRow, EnteredRow, EnteredCell };

class RecordTableView : public QTableView
{
    Q_OBJECT
public:
    using ColumnKind = RecordTableModel::ColumnKind;
    static constexpr int HeaderHeight = 30;
    static constexpr int LayoutRowHeight = 40;

    explicit RecordTableView(QWidget* parent = nullptr);

    RecordTableModel* recordModel() const { return m_model; }

    void addColumn(int width, const QString& title, ColumnKind kind);
    int rowCount() const;
    int appendRow(RowArrival arrival = RowArrival::Now);
    Text getCellText(int row, int column) const;
    void setCellText(int row, int column, const Text& text, Repaint repaint = Repaint::Now);
    bool isRowSelected(int row) const;
    void setRowSelected(int row, bool selected);
    void removeSelectedRows();
    void removeAllRows();
    void scrollToRow(int row);
    void redrawTable();

    // Every row gets this height; QTableView's per-row setRowHeight would break the uniform layout.
    void setRowHeight(int px);
    int uniformRowHeight() const;

    // This column stays at least as wide as the largest row number needs, so that "100000" shows whole.
    void setNumberColumn(int column);
    // Leaves this many pixels at the bottom of the table to a bar laid over it (the find box): the rows
    // scroll above it, so that none stays hidden under the bar. 0 gives them back.
    void setBottomReserve(int px);
    int bottomReserve() const { return m_bottomReserve; }
    // A frame around this row (the one find went to); 0 for none.
    void setMarkedRow(int row);
    int markedRow() const { return m_markedRow; }

    // Copies and cuts out of the cell editor go through this clipboard: marked secret, cleared after its delay.
    void setSecretClipboard(SecretClipboard* clipboard);
    // Whether a marked row is not wholly in view: scrolled away, or partly under an edge.
    bool hasMarkedRowOutOfSight() const;
    // The found row's frame and the current cell's frame, each distinct from the marks and the hover.
    static QColor findFrameColour();
    static QColor currentCellColour();

    using QTableView::edit;
    // Ends an open in-place edit, keeping the typed text. Nothing when no editor is open.
    void commitEdit();
    bool isEditing() const { return state() == EditingState; }

    // The row (0 over no row) and column (0 over no row or right of the last column) at a viewport point.
    int recordRowAt(const QPoint& viewportPos) const;
    int recordColumnAt(const QPoint& viewportPos) const;

signals:
    void rowPressed(int row, int column);
    void rowClicked(int row, int column);
    void cellDoubleClicked(int row, int column);
    void rowRightClicked(int row, int column);
    // At each change of the cell under the pointer, in this order and when they apply:
    // LeftCell (new row, old column), LeftRow (old row, 0), EnteredRow (new row, 0),
    // EnteredCell (new row, new column). Row 0 is outside the table's rows.
    void hoverChanged(HoverEvent event, int row, int column);
    // Keys on the current cell: Space marks or unmarks its row, Ctrl+C copies it, Enter on the button
    // or Ctrl+Enter on the address opens the row's address.
    void markKeyPressed(int row);
    void copyKeyPressed(int row, int column);
    void openKeyPressed(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    void fitNumberColumn();
    void paintCurrentCell(QPainter& painter);
    // Mirrors the model's selection flags of these rows (0-based) into the selection model, which is
    // what accessibility reads as the table's selected rows.
    void mirrorSelection(int first, int last);

    void updateHover(int row, int column);
    void setPressedButton(int row, int column);
    void updateCell(int row, int column);
    bool isButtonCell(int row, int column) const;

    RecordTableModel* m_model;
    RecordTableDelegate* m_delegate;
    int m_hoverRow = 0;
    int m_hoverColumn = 0;
    // The left press that a release can still turn into a click; row 0 for none.
    int m_pressRow = 0;
    int m_pressColumn = 0;
    int m_rightPressRow = 0;
    int m_pressedButtonRow = 0;
    int m_pressedButtonColumn = 0;
    QPersistentModelIndex m_editIndex;
    int m_numberColumn = 0;
    int m_markedRow = 0;
    int m_bottomReserve = 0;
};
