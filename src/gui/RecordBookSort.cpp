// SPDX-License-Identifier: GPL-3.0-or-later

// The book window's sorting: a click on a column title, or Ctrl and the column's number.
#include "gui/RecordBookWindow.h"

#include "book/RecordBook.h"
#include "book/RecordSorter.h"
#include "book/RecordTableModel.h"
#include "gui/RecordTableView.h"
#include "gui/TableHistory.h"
#include "widgets/WaitCursor.h"

#include <QHeaderView>
#include <QShortcut>

void RecordBookWindow::prepareSorting()
{
    QHeaderView* header = table()->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) { sortByColumn(section + 1); });
    for (int column = RecordBook::NumberColumn; column <= RecordBook::AddressColumn; ++column) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + column)), this);
        connect(shortcut, &QShortcut::activated, this, [this, column] { sortByColumn(column); });
    }
}

void RecordBookWindow::sortByColumn(int column)
{
    RecordTableModel& rows = model();
    if (rows.isSortable(column)) {
        const bool again = rows.sortColumn() == column && rows.sortOrder() == Qt::AscendingOrder;
        // Text typed into an open cell belongs to its row before the rows move.
        table()->commitEdit();
        const WaitCursor wait;
        m_history->record(RecordSorter::sortRecords(rows, column, again ? Qt::DescendingOrder : Qt::AscendingOrder));
    }
    // The header shows the order the rows are in, also after a click on a title that sorts nothing.
    table()->horizontalHeader()->setSortIndicator(rows.sortColumn() - 1, rows.sortOrder());
}
