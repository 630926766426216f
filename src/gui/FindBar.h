// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class RecordTableView;

// The find box: a small bar laid over the bottom edge of the record table (a child of its window), so
// that no other control moves. Ctrl+F opens it; typing goes to the first matching row from the current one on, Enter
// and F3 to the next, Shift+Enter and Shift+F3 to the previous (both wrap round), Esc closes it. Finding moves the view
// and the current row only, never the selection marks that delete uses.
class FindBar : public QWidget
{
    Q_OBJECT
public:
    explicit FindBar(RecordTableView* table);

    QLineEdit* findBox() const { return m_box; }
    QLabel* statusLabel() const { return m_status; }

    void open();
    void close();
    // Goes to the next (forward) or previous matching row and shows where it stands.
    void findNext(bool forward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Goes to a matching row: `from` itself when it matches and `stay` is set, else the next one in the
    // direction, wrapping round.
    void findFrom(int from, bool forward, bool stay);
    void showStatus(const QString& text);
    void placeOverTable();

    RecordTableView* m_table;
    QLineEdit* m_box;
    QLabel* m_status;
};
