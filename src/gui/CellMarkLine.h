// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLabel>

class QAbstractItemView;

// The line that tells the current cell's mark: the reason a number cannot be right, which the red corner
// shows only under the pointer. Empty on a cell without a mark; screen readers hear each change.
class CellMarkLine : public QLabel
{
    Q_OBJECT
public:
    CellMarkLine(QAbstractItemView* table, QWidget* parent);

private:
    void showCurrentMark();

    QAbstractItemView* m_table;
};
