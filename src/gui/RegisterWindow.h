// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"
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

signals:
    // The account was added to the directory.
    void registered(const Text& account);
    // The window is closing; the sign-in window comes back.
    void closed();

private:
    std::unique_ptr<Ui::RegisterWindow> m_ui;
    CommandGuard m_registerGuard;
};
