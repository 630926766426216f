// SPDX-License-Identifier: GPL-3.0-or-later
// The book window's keys: Ctrl+S, Ctrl+N, Delete and Ctrl+L, each the command its button runs.
#include "gui/RecordBookWindow.h"
#include "ui_RecordBookWindow.h"

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "gui/RecordTableView.h"
#include "gui/Services.h"

#include <QPushButton>
#include <QShortcut>

void RecordBookWindow::setupKeys()
{
    // Each key presses its button: a disabled button (hiding mode) refuses the key as it refuses a click.
    const auto press = [](QPushButton* button) {
        if (button->isEnabled() && button->isVisible()) {
            button->click();
        }
    };
    auto* save = new QShortcut(QKeySequence::Save, this);
    connect(save, &QShortcut::activated, this, [this, press] {
        table()->commitEdit(); // the text being typed is saved too
        press(m_ui->按钮EX1保存);
    });
    auto* add = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    connect(add, &QShortcut::activated, this, [this, press] {
        table()->commitEdit();
        const int rowsBefore = table()->rowCount();
        press(m_ui->按钮EX1新建);
        if (table()->rowCount() > rowsBefore) {
            // Ready to type: the new row's first editable cell has the keyboard.
            const int category = 2; // 账号类别, the first column that takes typing
            const QModelIndex first = model().index(table()->rowCount() - 1, category - 1);
            table()->setCurrentIndex(first);
            table()->scrollTo(first);
            table()->setFocus(Qt::ShortcutFocusReason);
        }
    });
    auto* lock = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(lock, &QShortcut::activated, this, [this, press] { press(m_ui->按钮EX1锁定); });
    // Only on the table itself: Delete in a cell being edited deletes a character.
    auto* remove = new QShortcut(QKeySequence::Delete, table(), nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &RecordBookWindow::deleteByKey);
}

void RecordBookWindow::deleteByKey()
{
    if (!m_ui->按钮EX1删除该行->isEnabled()) {
        return;
    }
    if (model().selectedRowCount() > 0) {
        deleteSelectedRecords(DeleteQuestion::Always);
        return;
    }
    const QModelIndex current = table()->currentIndex();
    if (!current.isValid()) {
        return;
    }
    const int row = current.row() + 1;
    table()->scrollTo(current);
    if (showNoticeBox(QStringLiteral("提示"), QStringLiteral("确定删除第 %1 行？").arg(row),
            { QStringLiteral("删除"), QStringLiteral("取消") })
        != 1) {
        return;
    }
    table()->setRowSelected(row, true);
    deleteSelectedRecords();
}
