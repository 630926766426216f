#pragma once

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

private:
    std::unique_ptr<Ui::LoginWindow> m_ui;
    CommandGuard m_signInGuard;
};
