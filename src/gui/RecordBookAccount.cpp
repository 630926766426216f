// SPDX-License-Identifier: GPL-3.0-or-later

// The book window's account commands: the lock when the user is away, and the change of the login password.
#include "gui/RecordBookWindow.h"
#include "ui_RecordBookWindow.h"

#include "accounts/AccountOperations.h"
#include "accounts/PasswordChange.h"
#include "book/RecordBook.h"
#include "book/RecordTableModel.h"
#include "core/RegularFile.h"
#include "core/RunDirectory.h"
#include "core/Settings.h"
#include "gui/ChangePasswordDialog.h"
#include "gui/FindBar.h"
#include "gui/Services.h"
#include "gui/TableHistory.h"
#include "gui/UnlockBox.h"
#include "widgets/EditBox.h"
#include "widgets/IdleWatcher.h"
#include "widgets/SecretClipboard.h"
#include "widgets/WaitCursor.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>

namespace
{
    // Whether the store on disk is the version the session last read or wrote: a book that did not know it
    // must go on not knowing it, so that its next save asks before it overwrites another copy's rows.
    bool knowsStoreOnDisk(const PersonalStore& store)
    {
        const StoreFile* file = store.file();
        QByteArray head;
        const RegularFile::Result read = file
            ? RegularFile::read(file->path(), head, StoreFormat::kMaxFileSize, StoreFormat::kMaxHeaderSize)
            : RegularFile::Result::Refused;
        return file && file->knownVersion()
            && (read == RegularFile::Result::Read || read == RegularFile::Result::Missing)
            && *file->knownVersion() == StoreFormat::versionOf(head);
    }

    void forgetVersion(PersonalStore& store)
    {
        if (StoreFile* file = store.file()) {
            file->forgetVersion();
        }
    }
} // namespace

void RecordBookWindow::setupLock()
{
    m_idle = new IdleWatcher(this);
    connect(m_idle, &IdleWatcher::idle, this, &RecordBookWindow::lockBook);
    // Real minutes, not the ticks of countdowns: a lock in the middle of another test would surprise it.
    m_idle->setTimeout(Settings::lockDelayMs(Settings::path()));
}

UnlockBox* RecordBookWindow::unlockBox() const
{
    return m_unlockBox;
}

void RecordBookWindow::lockBook()
{
    if (isLocked()) {
        return;
    }
    // Text typed into a cell is an edit the lock must not lose; a menu left open goes.
    table()->commitEdit();
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    m_clipboard->clearCopy();
    // The rows leave memory only when nothing would be lost: no unsaved change, no row marked for
    // deletion, and no box or dialog open, in whose nested loop a command may still want them.
    if (m_history->isClean() && model().selectedRowCount() == 0 && !QApplication::activeModalWidget()) {
        dropRecords();
    }
    m_lockCover = new QLabel(QStringLiteral("已锁定"), this);
    m_lockCover->setObjectName(QStringLiteral("锁定遮盖"));
    m_lockCover->setAccessibleName(QStringLiteral("已锁定"));
    m_lockCover->setAlignment(Qt::AlignCenter);
    m_lockCover->setStyleSheet(QStringLiteral("QLabel { background: #eef1f5; border: 1px solid #b8c2cc; }"));
    m_lockCover->setGeometry(table()->geometry());
    m_lockCover->show();
    m_lockCover->raise();
    m_idle->setPaused(true);

    m_unlockBox = new UnlockBox(this);
    connect(m_unlockBox, &UnlockBox::unlockAsked, this, &RecordBookWindow::unlockBook);
    // "关闭" goes on as closing the book does: the close question when rows are unsaved.
    connect(m_unlockBox, &SkinnedDialog::closeAsked, this, &QWidget::close);
    connect(this, &SkinnedWindow::closeRequested, m_unlockBox, &QWidget::hide);
    // Application modal and the newest modal window: a box or file dialog left open under the lock takes
    // no input until it ends (QDialog::open would make it window modal, which leaves those usable).
    m_unlockBox->show();
    m_unlockBox->passwordBox()->setFocus();
}

void RecordBookWindow::dropRecords()
{
    m_dropped.dropped = true;
    m_dropped.hadRows = model().recordRowCount() > 0;
    m_dropped.knewVersion = knowsStoreOnDisk(m_session.store);
    m_dropped.scroll = table()->verticalScrollBar()->value();
    m_findBar->close();
    table()->removeAllRows();
    m_history->clear(); // the rows an undo would bring back are rows too; the table is as saved
    // The key and the password go with the rows; unlocking derives the key again from the typed password.
    m_session.store.close();
}

bool RecordBookWindow::restoreRecords(SecureBytes password, QString* error)
{
    // Opening a missing store makes an empty one: rows that were there must not come back as none.
    if (m_dropped.hadRows && !QFileInfo::exists(PersonalStore::pathFor(RunDirectory::path(), account()))) {
        *error = QStringLiteral("读取失败：\n") + RecordBook::reason(StoreError::Missing);
        return false;
    }
    const StoreError opened = m_session.store.open(RunDirectory::path(), account(), std::move(password));
    if (!m_dropped.hadRows) {
        // An empty table: nothing to read back; a store that failed says so at 读取, and one the book did
        // not know before still makes a save ask.
        if (!m_dropped.knewVersion) {
            forgetVersion(m_session.store);
        }
        return true;
    }
    // Read back without a step of the history: the table holds exactly the stored records again.
    if (opened != StoreError::None) {
        *error = QStringLiteral("读取失败：\n") + RecordBook::reason(opened);
    }
    if (opened != StoreError::None || !RecordBook::loadRecordBook(m_session.store, model(), error)) {
        m_session.store.close();
        return false;
    }
    table()->redrawTable();
    table()->verticalScrollBar()->setValue(m_dropped.scroll);
    return true;
}

void RecordBookWindow::unlockBook()
{
    const CommandGuard::Run run = m_unlockGuard.start();
    if (!run || !m_unlockBox) {
        return;
    }
    EditBox* box = m_unlockBox->passwordBox();
    QByteArray typed = box->gbkText();
    AccountOperations::foldPasswordCase(typed); // the store's key is made from the folded password too
    box->clear();
    SecureBytes password = SecureBytes::fromByteArray(typed);
    typed.fill('\0');
    AccountOperations::Outcome outcome;
    QString error;
    bool restored = true;
    {
        // The same check as at sign-in, with its one key derivation: a guess costs what it costs there.
        const WaitCursor wait;
        outcome = AccountOperations::signIn(
            account(), QByteArray::fromRawData(password.chars(), qsizetype(password.size())), nullptr);
        if (outcome.succeeded() && m_dropped.dropped) {
            restored = restoreRecords(std::move(password), &error);
        }
    }
    if (!outcome.succeeded()) {
        showNoticeBox(outcome.heading(), outcome.message, { QStringLiteral("确认") });
        return;
    }
    if (!restored) {
        // The book stays locked rather than show an empty table as the book.
        showNoticeBox(QStringLiteral("告警 :"), error, { QStringLiteral("确认") });
        return;
    }
    endLock();
}

void RecordBookWindow::endLock()
{
    m_dropped = {};
    delete m_lockCover;
    m_lockCover = nullptr;
    if (m_unlockBox) {
        m_unlockBox->hide();
        m_unlockBox->deleteLater();
    }
    m_idle->setPaused(false);
    // The box had the keyboard; without a window manager nothing hands it back.
    takeKeyboard(table());
}

void RecordBookWindow::changePassword()
{
    const CommandGuard::Run run = m_changePasswordGuard.start();
    if (!run) {
        return;
    }
    ChangePasswordDialog dialog(this);
    while (dialog.exec() == QDialog::Accepted) {
        Text oldPassword = dialog.oldPasswordBox()->gbkText();
        Text newPassword = dialog.newPasswordBox()->gbkText();
        AccountOperations::foldPasswordCase(newPassword); // as the change keeps it
        Text confirmation = dialog.confirmationBox()->gbkText();
        PasswordChange::Outcome outcome;
        {
            const WaitCursor wait;
            // The change reseals what is on disk; a table older than that must still ask before it overwrites.
            const bool current = knowsStoreOnDisk(m_session.store);
            outcome = PasswordChange::change(RunDirectory::path(), account(), oldPassword, newPassword, confirmation);
            if (outcome.succeeded()) {
                // The session goes on under the new password: its key comes from the resealed store.
                m_session.store.open(RunDirectory::path(), account(), SecureBytes::fromByteArray(newPassword));
                if (!current) {
                    forgetVersion(m_session.store);
                }
            }
        }
        for (Text* password : { &oldPassword, &newPassword, &confirmation }) {
            password->fill('\0');
        }
        showNoticeBox(outcome.heading(), outcome.message, { QStringLiteral("确认") });
        if (outcome.succeeded()) {
            return;
        }
    }
}
