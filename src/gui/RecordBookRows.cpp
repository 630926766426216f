// SPDX-License-Identifier: GPL-3.0-or-later

// The book window's commands on rows: marking, deleting and clearing with their undo, copying a cell,
// opening a row's address.
#include "gui/RecordBookWindow.h"
#include "ui_RecordBookWindow.h"

#include "book/ChangeTracker.h"
#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"
#include "gui/AppState.h"
#include "gui/RecordTableView.h"
#include "widgets/SecretClipboard.h"
#include "widgets/TipBox.h"

#include <QCursor>

void RecordBookWindow::toggleRowSelection(int row, int)
{
    if (row == 0) {
        return;
    }
    m_lastPressRow = row;
    m_lastPressWasMarked = table()->isRowSelected(row);
    table()->setRowSelected(row, !m_lastPressWasMarked);
}

void RecordBookWindow::restoreMarkOfLastPress(int row)
{
    if (row > 0 && row == m_lastPressRow) {
        table()->setRowSelected(row, m_lastPressWasMarked);
    }
    m_lastPressRow = 0;
}

void RecordBookWindow::deleteSelectedRecords()
{
    const CommandGuard::Run run = m_deleteGuard.start();
    if (!run) {
        return;
    }
    // A marked row the user cannot see is not deleted without a word.
    const int marked = model().selectedRowCount();
    if (marked > 0 && table()->hasMarkedRowOutOfSight()
        && showNoticeBox(QStringLiteral("提示"), QStringLiteral("确定删除选中的 %1 行？").arg(marked),
               { QStringLiteral("删除"), QStringLiteral("取消") })
            != 1) {
        return;
    }
    const bool wasModified = m_changes->isModified();
    const int rowsBefore = model().recordRowCount();
    m_deleted.keepMarked(model(), m_hiddenPasswords, isHiding());
    RecordBook::deleteSelectedRecords(model(), m_hiddenPasswords);
    table()->redrawTable();
    if (model().recordRowCount() == rowsBefore) {
        m_changes->setModified(wasModified); // nothing was selected: renumbering changed nothing
    }
}

void RecordBookWindow::clearRecordBook()
{
    const CommandGuard::Run run = m_clearGuard.start();
    if (!run) {
        return;
    }
    const int answer
        = showNoticeBox(QStringLiteral("提示:确定删除所有？如果删掉了，又后悔了，\r\n请重新读取，不要点击保存"),
            QString(), { QStringLiteral("确认"), QStringLiteral("取消") });
    if (answer == 1) {
        m_deleted.keepAll(model(), m_hiddenPasswords, isHiding());
        table()->removeAllRows();
        m_ui->按钮EX1读取->setEnabled(true);
    }
}

void RecordBookWindow::undoDelete()
{
    if (m_deleted.isEmpty() || m_deleteGuard.isRunning() || m_clearGuard.isRunning()) {
        return;
    }
    table()->commitEdit();
    const int first = m_deleted.firstPlace();
    m_deleted.restore(model(), m_hiddenPasswords, isHiding());
    table()->redrawTable();
    table()->scrollToRow(std::min(first, table()->rowCount()));
}

void RecordBookWindow::copyCellText(int row, int column)
{
    copyCell(row, column, QCursor::pos());
}

void RecordBookWindow::copyCell(int row, int column, const QPoint& tipAt)
{
    const Text text = RecordBook::copiedText(model(), m_hiddenPasswords, isHiding(), row, column);
    if (!RecordBook::isCopyable(text)) {
        return;
    }
    m_clipboard->copy(Gbk::decode(text));
    m_tipBox->showTipAt(tipAt, QStringLiteral("已复制到剪贴板"));
}

void RecordBookWindow::openRecordAddress(int row, int column)
{
    if (column != RecordBook::ButtonColumn) {
        return;
    }
    const CommandGuard::Run run = m_openAddressGuard.start();
    if (!run) {
        return;
    }
    showNoticeBox(NoticeRequest { .heading = QStringLiteral("提示 :"),
        .body = QStringLiteral("如果打不开网址，请检查网址是否错误"),
        .buttons = { QStringLiteral("确定") },
        .defaultButton = 1,
        .autoCloseMs = 1000 });
    const auto url = RecordBook::webAddress(table()->getCellText(row, RecordBook::AddressColumn));
    if (!url) {
        showNoticeBox(QStringLiteral("提示 :"), QStringLiteral("只能打开 http:// 或 https:// 开头的网址"),
            { QStringLiteral("确认") });
        return;
    }
    if (const auto& open = appState().services.openUrl) {
        open(*url);
    }
}
