// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/ProductionServices.h"

#include "gui/FileDialogs.h"
#include "gui/Services.h"
#include "widgets/NoticeBox.h"

#include <QDesktopServices>

void installProductionServices(Services& services)
{
    services.frameMs = 30;
    services.tickMs = 1000;
    services.showNoticeBox
        = [&services](const NoticeRequest& request) { return NoticeBox::showModal(request, services.tickMs); };
    services.chooseExportFile = &FileDialogs::chooseExportFile;
    services.chooseImportFile = &FileDialogs::chooseImportFile;
    services.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}
