// SPDX-License-Identifier: GPL-3.0-or-later

// The book window's store commands: load (with its way out of an unreadable store), save, and the earlier
// versions.
#include "gui/RecordBookWindow.h"
#include "ui_RecordBookWindow.h"

#include "accounts/PasswordChange.h"
#include "book/KeptVersions.h"
#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "gui/NewPasswordBox.h"
#include "gui/RecordTableView.h"
#include "gui/Services.h"
#include "gui/TableHistory.h"
#include "widgets/EditBox.h"
#include "widgets/WaitCursor.h"

namespace
{
    const QStringList& confirmButton()
    {
        static const QStringList buttons { QStringLiteral("确认") };
        return buttons;
    }
} // namespace

void RecordBookWindow::loadRecordBook()
{
    const CommandGuard::Run run = m_loadGuard.start();
    if (!run) {
        return;
    }
    m_ui->按钮EX1读取->setEnabled(false);
    QString error;
    StoreError cause = StoreError::None;
    const int rowsBefore = model().recordRowCount();
    bool ok = false;
    {
        const WaitCursor wait;
        ok = RecordBook::loadRecordBook(m_session.store, model(), &error, &cause);
        table()->redrawTable();
    }
    if (ok) {
        m_history->record(RecordBook::rowsLoaded(model(), rowsBefore));
        if (rowsBefore == 0) {
            m_history->setClean(); // the table holds exactly what the store holds
        }
    }
    table()->scrollToRow(table()->rowCount());
    if (ok) {
        m_unreadRows.setRead();
        return;
    }
    if (RecordBook::needsRecovery(cause)) {
        recoverRecordBook(error);
    } else {
        showNoticeBox(QStringLiteral("告警 :"), error, confirmButton());
    }
}

// The store itself cannot be opened: one question offers the newest earlier version that opens, or a
// fresh store with the unreadable file kept under a dated name.
void RecordBookWindow::recoverRecordBook(const QString& loadError)
{
    RecordBook::Recovery recovery;
    {
        const WaitCursor wait;
        recovery = RecordBook::recoveryFor(m_session.store, loadError);
    }
    const int answer = showNoticeBox(QStringLiteral("提示"), recovery.body, recovery.buttons);
    const QString choice = answer > 0 ? recovery.buttons.value(answer - 1) : QString();
    QString error;
    QString notice;
    bool ok = true;
    if (choice == QStringLiteral("读取较早版本")) {
        const int rowsBefore = model().recordRowCount();
        const WaitCursor wait;
        ok = RecordBook::loadRecordBook(m_session.store, model(), &error, nullptr, recovery.version);
        table()->redrawTable();
        table()->scrollToRow(table()->rowCount());
        if (ok) {
            m_history->record(RecordBook::rowsLoaded(model(), rowsBefore));
            if (rowsBefore == 0) {
                m_history->setClean();
            }
        }
    } else if (choice == QStringLiteral("改名后从空表开始")) {
        ok = RecordBook::setStoreAside(m_session.store, &notice, &error);
    }
    if (!ok) {
        showNoticeBox(QStringLiteral("告警 :"), error, confirmButton());
    } else if (!notice.isEmpty()) {
        showNoticeBox(QStringLiteral("提示 :"), notice, confirmButton());
    }
}

void RecordBookWindow::saveRecordBook()
{
    const CommandGuard::Run run = m_saveGuard.start();
    if (!run) {
        return;
    }
    if (!confirmUnreadRows()) {
        return;
    }
    const int answer = showNoticeBox(QStringLiteral("提示"),
        QStringLiteral("保存后会删除覆盖以前所有的内容，保存目前表内内容，是否保存？"),
        { QStringLiteral("确认保存"), QStringLiteral("取消保存") });
    if (answer != 1) {
        return;
    }
    QString error;
    RecordBook::SaveOutcome outcome = RecordBook::SaveOutcome::Failed;
    {
        const WaitCursor wait;
        outcome = RecordBook::saveRecordBook(m_session.store, model(), false, &error);
    }
    // The login password was changed in another copy: the rows wait for it, never sealed under the old one
    // (asked again should it change once more meanwhile).
    while (outcome == RecordBook::SaveOutcome::PasswordChanged) {
        if (!adoptNewPassword()) {
            return;
        }
        const WaitCursor wait;
        outcome = RecordBook::saveRecordBook(m_session.store, model(), false, &error);
    }
    // Another copy wrote the store since it was read here, or no version of it is known: ask first.
    if (outcome == RecordBook::SaveOutcome::Changed) {
        if (showNoticeBox(QStringLiteral("提示"),
                QStringLiteral("数据文件在读取之后已被另一个程序修改，保存会覆盖那些修改。是否继续保存？"),
                { QStringLiteral("继续保存"), QStringLiteral("取消保存") })
            != 1) {
            return;
        }
        const WaitCursor wait;
        outcome = RecordBook::saveRecordBook(m_session.store, model(), true, &error);
    }
    if (outcome == RecordBook::SaveOutcome::Saved) {
        m_history->setClean();
        m_unreadRows.setRead();
        showNoticeBox(QStringLiteral("提示 :"), QStringLiteral("保存成功"), confirmButton());
    } else {
        showNoticeBox(QStringLiteral("告警 :"), error, confirmButton());
    }
}

bool RecordBookWindow::confirmUnreadRows()
{
    int unread = 0;
    {
        const WaitCursor wait;
        unread = m_unreadRows.count(m_session.store);
    }
    if (unread == 0) {
        return true;
    }
    const int answer = showNoticeBox(
        QStringLiteral("提示"), UnreadRows::question(unread, model().recordRowCount()), UnreadRows::buttons());
    if (answer == UnreadRows::Load) {
        loadRecordBook(); // and nothing else: the user sees the rows before any save
    }
    return answer == UnreadRows::SaveAnyway;
}

void RecordBookWindow::loadKeptVersion()
{
    const CommandGuard::Run run = m_keptVersionGuard.start();
    if (!run) {
        return;
    }
    KeptVersions::Choice choice;
    {
        const WaitCursor wait;
        choice = KeptVersions::choice(KeptVersions::list(m_session.store));
    }
    const int answer = showNoticeBox(QStringLiteral("较早版本"), choice.body, choice.buttons);
    if (answer < 1 || answer > choice.numbers.size()) {
        return;
    }
    // As 读取 loads the store: after the rows there are, one change of the history. The table then differs from
    // the store: unsaved. The version known stays as it was, so a save still finds a write of another copy.
    QString error;
    const int rowsBefore = model().recordRowCount();
    bool ok = false;
    {
        const WaitCursor wait;
        ok = RecordBook::loadRecordBook(
            m_session.store, model(), &error, nullptr, choice.numbers.at(answer - 1), false);
        table()->redrawTable();
    }
    if (ok) {
        m_history->record(RecordBook::rowsLoaded(model(), rowsBefore));
    }
    table()->scrollToRow(table()->rowCount());
    if (!ok) {
        showNoticeBox(QStringLiteral("告警 :"), error, confirmButton());
    }
}

// Asks for the password that signs in now until it does, or the user gives up; the table stays as it is.
bool RecordBookWindow::adoptNewPassword()
{
    NewPasswordBox box(this);
    while (box.exec() == QDialog::Accepted) {
        Text typed = box.passwordBox()->gbkText();
        box.passwordBox()->clear();
        PasswordChange::Outcome outcome;
        {
            const WaitCursor wait;
            outcome = PasswordChange::adopt(m_session.store, typed);
        }
        typed.fill('\0');
        if (outcome.succeeded()) {
            return true;
        }
        showNoticeBox(outcome.heading(), outcome.message, confirmButton());
    }
    return false;
}
