// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "gui/Services.h"

// What is truly global, from start-up to exit: the outside services. The signed-in session is not: the
// window flow hands it from the login window to the book window.
class AppState
{
public:
    static AppState& instance();

    Services services;

private:
    AppState() = default;
};

inline AppState& appState()
{
    return AppState::instance();
}
