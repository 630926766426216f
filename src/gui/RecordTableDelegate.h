// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QPointer>
#include <QStyledItemDelegate>

class SecretClipboard;

// Draws the record table's cells: selection from the model's flag (the view keeps no selection of
// its own), button columns as push buttons, a red corner on a cell whose number cannot be right (the model's
// accessible description says why), and opens a line editor on editable cells.
class RecordTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static QColor problemColour() { return QColor(0xd9, 0x30, 0x25); }

    explicit RecordTableDelegate(QObject* parent = nullptr);

    // 0-based model coordinates; -1 for none. The view keeps these up to date.
    void setHoveredCell(int row, int column);
    void setPressedCell(int row, int column);
    // The editor copies and cuts through this clipboard.
    void setSecretClipboard(SecretClipboard* clipboard);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Writes back only what the user typed: an untouched editor leaves the cell's bytes as they are.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    static void drawProblemMark(QPainter* painter, const QRect& cell);

    int m_hoverRow = -1;
    int m_hoverColumn = -1;
    int m_pressedRow = -1;
    int m_pressedColumn = -1;
    QPointer<SecretClipboard> m_clipboard;
};
