// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/RegisterWindow.h"
#include "ui_RegisterWindow.h"

#include "accounts/AccountOperations.h"
#include "gui/AppState.h"
#include "widgets/EditBox.h"
#include "widgets/Transition.h"

#include <QPointer>

namespace
{
    // Masked, no double-byte characters; a capital letter is taken as its small letter (not case-sensitive).
    constexpr int kRegisterPasswordFlags = EditBox::Masked | EditBox::RefuseDoubleByte;
} // namespace

RegisterWindow::RegisterWindow(QWidget* parent)
    : SkinnedWindow(parent)
    , m_ui(new Ui::RegisterWindow)
{
    m_ui->setupUi(this);
    setupSkin(QStringLiteral("建立新用户"), QSize(357, 166));

    connect(m_ui->按钮EX1_确认注册, &QPushButton::clicked, this, &RegisterWindow::registerAccount);
    for (EditBox* box : { m_ui->编辑框EX1_新账户, m_ui->编辑框EX_密码, m_ui->编辑框EX3_确认密码 }) {
        // As on the login window: one press of Enter is one registration, run as the key goes down.
        connect(box, &EditBox::keyEvent, this, [this](int key, int down) {
            if (key == EditBox::VirtualKeyEnter && down) {
                registerAccount();
            }
        });
    }
}

RegisterWindow::~RegisterWindow() = default;

void RegisterWindow::onCreated()
{
    // Transition::play can end with this window already destroyed; the guard notices that, and the
    // steps below, which reach into m_ui, are skipped.
    QPointer<RegisterWindow> self(this);
    Transition::play(this, Transition::Kind::WidenFromLeft, appState().services.frameMs);
    if (!self) {
        return;
    }
    // Only the two password boxes get the masked, no-double-byte input and capital folding; the
    // account box keeps its plain input.
    for (EditBox* box : { m_ui->编辑框EX_密码, m_ui->编辑框EX3_确认密码 }) {
        box->setInputFlags(kRegisterPasswordFlags);
        box->setFoldsCapitals(true);
    }
    takeKeyboard(m_ui->编辑框EX1_新账户);
}

void RegisterWindow::onDestroying()
{
    // The closing transition plays before closed is emitted; WindowFlow answers closed by bringing
    // the login window back.
    Transition::play(this, Transition::Kind::WidenFromLeft, appState().services.frameMs);
    emit closed();
}

void RegisterWindow::registerAccount()
{
    // The run lasts until this method returns, the notice box included; when start hands back a
    // false run, the call ends before any box is read.
    const CommandGuard::Run run = m_registerGuard.start();
    if (!run) {
        return;
    }
    const Text account = m_ui->编辑框EX1_新账户->gbkText();
    const AccountOperations::Outcome outcome = AccountOperations::registerAccount(
        account, m_ui->编辑框EX_密码->gbkText(), m_ui->编辑框EX3_确认密码->gbkText());
    // The notice box can keep events running until a button ends it, and the window may be
    // destroyed meanwhile; registered is emitted only while self still points at it.
    QPointer<RegisterWindow> self(this);
    showNoticeBox(outcome.heading(), outcome.message, { QStringLiteral("确认") });
    // On failure only the message is shown; nothing is emitted and the boxes keep what was typed.
    if (!outcome.succeeded()) {
        return;
    }
    if (self) {
        emit registered(account);
    }
}
