// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "accounts/Session.h"
#include "widgets/CommandGuard.h"
#include "widgets/SkinnedWindow.h"

#include <memory>

namespace Ui
{
    class LoginWindow;
}
class EditBox;

// The first window: signs a registered account in and remembers the account name on request.
class LoginWindow : public SkinnedWindow
{
    Q_OBJECT
public:
    explicit LoginWindow(QWidget* parent = nullptr);
    ~LoginWindow() override;

    void onCreated() override;
    void onDestroying() override;

    void signIn();
    void loadRememberedAccount();
    void saveRememberedAccount();
    void openRegisterWindow();

    EditBox* accountBox() const;
    EditBox* passwordBox() const;

signals:
    // The account and password matched; the receiver takes the session over (direct connections only).
    void signedIn(Session& session);
    void registrationAsked();

private:
    std::unique_ptr<Ui::LoginWindow> m_ui;
    CommandGuard m_signInGuard;
};
