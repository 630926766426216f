// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// What a notice box shows: a heading, an optional body, its buttons, the default one and its countdown.
struct NoticeRequest {
    QString heading;
    QString body;
    QStringList buttons;
    int defaultButton = 0; // 1-based; 0 = none
    int autoCloseMs = 0; // 0 = no countdown
};
