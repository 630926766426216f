// SPDX-License-Identifier: GPL-3.0-or-later

// The book window's password commands: the generator of the row menu and the password check.
#include "gui/RecordBookWindow.h"

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "gui/PasswordCheckDialog.h"
#include "gui/PasswordGeneratorDialog.h"
#include "gui/RecordTableView.h"
#include "gui/TableHistory.h"

#include <QPersistentModelIndex>

void RecordBookWindow::generatePassword(int row)
{
    if (isHiding() || row < 1 || row > model().rowCount()) {
        return;
    }
    table()->commitEdit();
    auto* dialog = new PasswordGeneratorDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Follows the row should it move before "填入".
    const QPersistentModelIndex cell = model().index(row - 1, RecordBook::PasswordColumn - 1);
    connect(dialog, &QDialog::accepted, this, [this, dialog, cell] {
        if (!isHiding() && cell.isValid()) {
            m_history->record(RecordBook::fillPassword(model(), cell.row() + 1, dialog->password()));
        }
    });
    dialog->open();
}

void RecordBookWindow::checkPasswords()
{
    // Text still open in a cell's editor counts, and rows still deferred are shown first.
    table()->commitEdit();
    table()->redrawTable();
    auto* dialog = new PasswordCheckDialog(table(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
