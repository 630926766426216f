/*
 * Fills the shared Services with the real hooks: 30 ms frames, a one-second tick passed to the
 * modal notice box, the platform file dialogs and the desktop URL opener.
 */
#include "app/ProductionServices.h"

#include "app/Services.h"
#include "ui/FileDialogs.h"
#include "ui/NoticeBox.h"

#include <QDesktopServices>

void installProductionServices(Services& services)
{
    services.frameMs = 30;
    services.tickMs = 1000;
    // The lambda reads services.tickMs through a reference, so the Services object must outlive
    // every notice shown.
    services.showNoticeBox
        = [&services](const NoticeRequest& request) { return NoticeBox::showModal(request, services.tickMs); };
    services.chooseExportFile = &FileDialogs::chooseExportFile;
    services.chooseImportFile = &FileDialogs::chooseImportFile;
    services.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}
