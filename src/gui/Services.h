// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "widgets/NoticeRequest.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

// The outside services a handler reaches. Production fills them with the real box, Qt's file
// dialogs and QDesktopServices; tests replace them.
struct Services {
    // Returns the number of the button that ended the box, 0 for the close control.
    std::function<int(const NoticeRequest&)> showNoticeBox;
    // Return the chosen file's full path, or an empty string when the user cancelled.
    std::function<QString(QWidget* parent, const QString& initialDirectory)> chooseExportFile;
    std::function<QString(QWidget* parent, const QString& initialDirectory)> chooseImportFile;
    std::function<bool(const QUrl& url)> openUrl;
    // Timing of transitions and countdowns; tests make them fast.
    int frameMs = 30;
    int tickMs = 1000;
};

// Shows a notice box through the installed service; returns the number of the button that ended it.
int showNoticeBox(const NoticeRequest& request);
// The same for a box with no default button and no countdown.
int showNoticeBox(const QString& heading, const QString& body = {}, const QStringList& buttons = {});
