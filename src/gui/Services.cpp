// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/Services.h"

#include "gui/AppState.h"

int showNoticeBox(const NoticeRequest& request)
{
    const auto& show = appState().services.showNoticeBox;
    // With no service installed nothing is shown and 0 comes back, the same number as the close
    // control.
    return show ? show(request) : 0;
}

int showNoticeBox(const QString& heading, const QString& body, const QStringList& buttons)
{
    return showNoticeBox(NoticeRequest { .heading = heading, .body = body, .buttons = buttons });
}
