#pragma once

#include "widgets/CommandGuard.h"
#include "widgets/SkinnedWindow.h"

#include <memory>

namespace Ui
{
    class RegisterWindow;
}

// Registers a new account in the account directory.
class RegisterWindow : public SkinnedWindow
{
    Q_OBJECT
public:
    explicit RegisterWindow(QWidget* parent = nullptr);
    ~RegisterWindow() override;

    void onCreated() override;
    void onDestroying() override;

    void registerAccount();

private:
    void restoreLoginWindow();

    std::unique_ptr<Ui::RegisterWindow> m_ui;
    CommandGuard m_registerGuard;
};
