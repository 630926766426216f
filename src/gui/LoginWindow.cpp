// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/LoginWindow.h"
#include "ui_LoginWindow.h"

#include "accounts/AccountOperations.h"
#include "core/RunDirectory.h"
#include "core/Settings.h"
#include "gui/AppState.h"
#include "widgets/EditBox.h"
#include "widgets/Transition.h"
#include "widgets/WaitCursor.h"

#include <optional>

#include <QPointer>

LoginWindow::LoginWindow(QWidget* parent)
    : SkinnedWindow(parent)
    , m_ui(new Ui::LoginWindow)
{
    m_ui->setupUi(this);
    setupSkin(QStringLiteral("登录"), QSize(367, 153));

    connect(m_ui->按钮EX1_登录, &QPushButton::clicked, this, &LoginWindow::signIn);
    connect(m_ui->按钮EX1_注册, &QPushButton::clicked, this, &LoginWindow::openRegisterWindow);
    for (EditBox* box : { m_ui->编辑框EX_账户, m_ui->编辑框EX_密码 }) {
        // Enter signs in as the key goes down. Its coming up belongs to the same press: while sign-in
        // runs, its box has the keyboard; a box closed by that press would otherwise hand the key-up here.
        connect(box, &EditBox::keyEvent, this, [this](int key, int down) {
            if (key == EditBox::VirtualKeyEnter && down) {
                signIn();
            }
        });
    }
}

LoginWindow::~LoginWindow() = default;

EditBox* LoginWindow::accountBox() const
{
    return m_ui->编辑框EX_账户;
}

EditBox* LoginWindow::passwordBox() const
{
    return m_ui->编辑框EX_密码;
}

void LoginWindow::onCreated()
{
    AppState& state = appState();
    // Only a portable copy is told to live in a folder of its own; an installed one already does.
    if (AccountOperations::prepareAccountDirectory() && RunDirectory::isPortable()) {
        showNoticeBox(QStringLiteral("提示 :"), QStringLiteral("请解压到一个单独文件夹使用，以方便建立读取数据库"));
    }
    QPointer<LoginWindow> self(this);
    Transition::play(this, Transition::Kind::SlideFromRight, state.services.frameMs);
    if (!self) {
        return; // a command during the transition closed the window
    }
    loadRememberedAccount();
    m_ui->编辑框EX_密码->setInputFlags(EditBox::Masked);
    takeKeyboard(m_ui->编辑框EX_账户->text().isEmpty() ? m_ui->编辑框EX_账户 : m_ui->编辑框EX_密码);
}

void LoginWindow::onDestroying()
{
    Transition::play(this, Transition::Kind::SlideFromRight, appState().services.frameMs);
}

void LoginWindow::loadRememberedAccount()
{
    const Settings::RememberedAccount remembered = Settings::readRememberedAccount(Settings::path());
    if (remembered.remember) {
        m_ui->编辑框EX_账户->setGbkText(remembered.account);
    }
    m_ui->选择框EX1->setChecked(remembered.remember);
}

void LoginWindow::saveRememberedAccount()
{
    // A failed write of the settings is not worth a box: only the convenience is lost.
    Settings::writeRememberedAccount(Settings::path(), m_ui->选择框EX1->isChecked(), m_ui->编辑框EX_账户->gbkText());
}

void LoginWindow::signIn()
{
    const CommandGuard::Run run = m_signInGuard.start();
    if (!run) {
        return;
    }
    const Text account = m_ui->编辑框EX_账户->gbkText();
    QByteArray password = m_ui->编辑框EX_密码->gbkText();
    std::optional<WaitCursor> wait(std::in_place);
    Session session;
    const AccountOperations::Outcome outcome = AccountOperations::signIn(account, password, &session);
    password.fill('\0');
    wait.reset();
    if (!outcome.succeeded()) {
        showNoticeBox(outcome.heading(), outcome.message, { QStringLiteral("确认") });
        return;
    }
    // The password now lives in the session alone; the remembered account is written now: after the
    // notice this window may already be gone.
    m_ui->编辑框EX_密码->clear();
    saveRememberedAccount();
    QPointer<LoginWindow> self(this);
    emit signedIn(session);
    showNoticeBox(NoticeRequest { .heading = outcome.heading(),
        .body = outcome.message,
        .buttons = { QStringLiteral("确认") },
        .defaultButton = 1,
        .autoCloseMs = 3000 });
    if (self) {
        emit closeRequested();
    }
}

void LoginWindow::openRegisterWindow()
{
    emit registrationAsked();
    hide();
}
