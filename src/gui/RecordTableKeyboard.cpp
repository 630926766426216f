// SPDX-License-Identifier: GPL-3.0-or-later

// What a user of the keyboard or of a screen reader gets from the record table: a current cell drawn
// and moved by Qt's own keys (arrows, Home/End, PageUp/PageDown) and announced by Qt's accessibility,
// the table's own keys on it, and the marks mirrored as the selected rows.
#include "gui/RecordTableView.h"

#include "book/RecordBook.h"
#include "gui/RecordTableDelegate.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

QColor RecordTableView::findFrameColour()
{
    return QColor(0xe0, 0x7b, 0x00); // orange: the marks are drawn in the palette's highlight, a blue
}

QColor RecordTableView::currentCellColour()
{
    return QColor(0x20, 0x20, 0x20);
}

void RecordTableView::setSecretClipboard(SecretClipboard* clipboard)
{
    m_delegate->setSecretClipboard(clipboard);
}

bool RecordTableView::hasMarkedRowOutOfSight() const
{
    const int shown = m_model->rowCount();
    const int bottom = viewport()->height();
    const int height = uniformRowHeight();
    for (int row = 1; row <= m_model->recordRowCount(); ++row) {
        if (!m_model->isRowSelected(row)) {
            continue;
        }
        if (row > shown) {
            return true; // not laid out yet
        }
        const int top = verticalHeader()->sectionViewportPosition(row - 1);
        if (top < 0 || top + height > bottom) {
            return true;
        }
    }
    return false;
}

void RecordTableView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (state() == EditingState || !current.isValid()) {
        QTableView::keyPressEvent(event);
        return;
    }
    const int row = current.row() + 1;
    const int column = current.column() + 1;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    if (event->matches(QKeySequence::Copy)) {
        emit copyKeyPressed(row, column);
    } else if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat()) {
            emit markKeyPressed(row);
        }
    } else if (enter && (isButtonCell(row, column) || (control && column == RecordBook::AddressColumn))) {
        if (!event->isAutoRepeat()) {
            emit openKeyPressed(row);
        }
    } else if (enter && !control) {
        edit(current, EditKeyPressed, event);
    } else {
        QTableView::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool RecordTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    const bool editing = QTableView::edit(index, trigger, event);
    if (editing) {
        m_editIndex = index;
    }
    return editing;
}

void RecordTableView::paintCurrentCell(QPainter& painter)
{
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid() || state() == EditingState) {
        return;
    }
    painter.save();
    painter.setPen(QPen(currentCellColour(), 2, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(visualRect(current).adjusted(1, 1, -2, -2));
    painter.restore();
}

void RecordTableView::mirrorSelection(int first, int last)
{
    QItemSelectionModel* selection = selectionModel();
    const int columns = m_model->columnCount();
    if (!selection || columns == 0 || first < 0 || last < first) {
        return;
    }
    // Runs of equal flags become one range each, so that a whole-table change stays linear.
    QItemSelection selected;
    QItemSelection deselected;
    int runStart = first;
    for (int row = first; row <= last + 1; ++row) {
        const bool ended = row > last || m_model->isRowSelected(row + 1) != m_model->isRowSelected(runStart + 1);
        if (!ended) {
            continue;
        }
        const QItemSelectionRange range(m_model->index(runStart, 0), m_model->index(row - 1, columns - 1));
        (m_model->isRowSelected(runStart + 1) ? selected : deselected).append(range);
        runStart = row;
    }
    selection->select(deselected, QItemSelectionModel::Deselect);
    selection->select(selected, QItemSelectionModel::Select);
}
