#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class SecretClipboard;

// Draws the record table's cells: selection from the model's flag (the view keeps no selection of
// its own), button columns as push buttons, and opens a line editor on editable cells.
class RecordTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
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
    int m_hoverRow = -1;
    int m_hoverColumn = -1;
    int m_pressedRow = -1;
    int m_pressedColumn = -1;
    QPointer<SecretClipboard> m_clipboard;
};
