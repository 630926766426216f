// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/AppState.h"

AppState& AppState::instance()
{
    // Built on the first call, once, and kept until exit.
    static AppState state;
    return state;
}
