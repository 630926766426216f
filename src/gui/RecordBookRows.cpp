// SPDX-License-Identifier: GPL-3.0-or-later

// The book window's commands on rows: marking, deleting and clearing, undo and redo, copying a cell,
// opening a row's address.
#include "gui/RecordBookWindow.h"
#include "ui_RecordBookWindow.h"

#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/Gbk.h"
#include "core/WipedBytes.h"
#include "gui/AppState.h"
#include "gui/RecordTableView.h"
#include "gui/TableHistory.h"
#include "widgets/SecretClipboard.h"
#include "widgets/TipBox.h"

#include <QCursor>
#include <QHeaderView>

void RecordBookWindow::toggleRowSelection(int row, int)
{
    if (row == 0 || m_gate.isShut()) {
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

void RecordBookWindow::deleteSelectedRecords(DeleteQuestion question)
{
    const CommandGuard::Run run = m_deleteGuard.start();
    if (!run) {
        return;
    }
    // A marked row the user cannot see is not deleted without a word.
    const int marked = model().selectedRowCount();
    const bool ask = question == DeleteQuestion::Always || table()->hasMarkedRowOutOfSight();
    if (marked > 0 && ask
        && showNoticeBox(QStringLiteral("提示"), QStringLiteral("确定删除选中的 %1 行？").arg(marked),
               { QStringLiteral("删除"), QStringLiteral("取消") })
            != 1) {
        return;
    }
    m_history->record(RecordBook::deleteSelectedRecords(model()));
    table()->redrawTable();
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
        m_history->record(RecordBook::clearRecords(model()));
        m_ui->按钮EX1读取->setEnabled(true);
    }
}

void RecordBookWindow::undo()
{
    // Not from inside a command's own box: the command goes on with the rows it found.
    if (!m_history->canUndo() || m_deleteGuard.isRunning() || m_clearGuard.isRunning() || m_gate.isShut()) {
        return;
    }
    // Text typed into an open cell is an edit of its own, undone first.
    table()->commitEdit();
    m_history->undo();
    showHistoryStep();
}

void RecordBookWindow::redo()
{
    if (!m_history->canRedo() || m_deleteGuard.isRunning() || m_clearGuard.isRunning() || m_gate.isShut()) {
        return;
    }
    table()->commitEdit();
    m_history->redo();
    showHistoryStep();
}

void RecordBookWindow::showHistoryStep()
{
    table()->redrawTable();
    // An undone or redone sort leaves the header's mark where the rows' order is.
    table()->horizontalHeader()->setSortIndicator(model().sortColumn() - 1, model().sortOrder());
}

void RecordBookWindow::copyCellText(int row, int column)
{
    copyCell(row, column, QCursor::pos());
}

void RecordBookWindow::copyCell(int row, int column, const QPoint& tipAt)
{
    if (m_gate.isShut()) {
        return;
    }
    // The real text, in hiding mode a password's too: the copy goes through the secret clipboard.
    Text text = model().cellText(row, column);
    const bool copyable = RecordBook::isCopyable(text);
    if (copyable) {
        m_clipboard->copy(Gbk::decode(text));
    }
    WipedBytes::wipe(text);
    if (!copyable) {
        return;
    }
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
