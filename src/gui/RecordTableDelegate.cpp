// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/RecordTableDelegate.h"

#include "book/RecordTableModel.h"
#include "widgets/EditBox.h"
#include "widgets/SecretClipboard.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>

#include <limits>

RecordTableDelegate::RecordTableDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void RecordTableDelegate::setSecretClipboard(SecretClipboard* clipboard)
{
    m_clipboard = clipboard;
}

void RecordTableDelegate::setHoveredCell(int row, int column)
{
    m_hoverRow = row;
    m_hoverColumn = column;
}

void RecordTableDelegate::setPressedCell(int row, int column)
{
    m_pressedRow = row;
    m_pressedColumn = column;
}

void RecordTableDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The selection is the model's flag; no focus frame, and hover is ours to say.
    option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    if (index.data(RecordTableModel::SelectedRole).toBool()) {
        option->state |= QStyle::State_Selected;
    }
    if (index.row() == m_hoverRow && index.column() == m_hoverColumn) {
        option->state |= QStyle::State_MouseOver;
    }
}

void RecordTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto kind = static_cast<RecordTableModel::ColumnKind>(index.data(RecordTableModel::ColumnKindRole).toInt());
    if (kind != RecordTableModel::ColumnKind::Button) {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.data(Qt::AccessibleDescriptionRole).isValid()) {
            drawProblemMark(painter, option.rect);
        }
        return;
    }

    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The cell's own background (selection) first, then the button over it.
    const QString caption = cell.text;
    cell.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    QStyleOptionButton button;
    if (widget) {
        button.initFrom(widget);
    }
    button.rect = option.rect.adjusted(3, 3, -3, -3);
    button.text = caption;
    button.palette = option.palette;
    button.fontMetrics = option.fontMetrics;
    button.state = QStyle::State_Enabled;
    const bool hovered = index.row() == m_hoverRow && index.column() == m_hoverColumn;
    const bool pressed = index.row() == m_pressedRow && index.column() == m_pressedColumn;
    button.state |= pressed && hovered ? QStyle::State_Sunken : QStyle::State_Raised;
    if (hovered) {
        button.state |= QStyle::State_MouseOver;
    }
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

void RecordTableDelegate::drawProblemMark(QPainter* painter, const QRect& cell)
{
    // A red corner, as spreadsheets mark a cell with a note: seen at a glance, the text left as it is.
    constexpr int Size = 8;
    const QPolygon corner(
        { cell.topRight() + QPoint(1 - Size, 0), cell.topRight() + QPoint(1, 0), cell.topRight() + QPoint(1, Size) });
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(problemColour());
    painter->drawPolygon(corner);
    painter->restore();
}

QWidget* RecordTableDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option)
    // The kit's edit box: its menu is Chinese, and what it copies goes through the secret clipboard.
    auto* editor = new EditBox(parent);
    editor->setSecretClipboard(m_clipboard);
    editor->setFrame(false);
    // A cell may be longer than QLineEdit's default of 32767 characters; it is shown and kept whole.
    editor->setMaxLength(std::numeric_limits<int>::max());
    editor->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
    // A masked cell is edited masked: the real text is changed, never shown, and not copied out.
    if (index.data(RecordTableModel::MaskedRole).toBool()) {
        editor->setInputFlags(EditBox::Masked | EditBox::RefuseCopy | EditBox::RefuseCut);
    }
    return editor;
}

void RecordTableDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // Decoding and encoding again would change bytes that are not GBK characters.
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line && !line->isModified()) {
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}
