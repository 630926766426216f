// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Platform.h"
#include "core/RunDirectory.h"
#include "gui/AppState.h"
#include "gui/ProductionServices.h"
#include "gui/QtTranslation.h"
#include "gui/WindowFlow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    Platform::hardenProcess();
    QApplication app(argc, argv);
    // Names the user's data folder of an installed copy (~/.local/share/tavrinel), whatever the file is called.
    QCoreApplication::setApplicationName(QStringLiteral("tavrinel"));
    QtTranslation::installChinese();
    RunDirectory::setUpForThisProgram();
    // The program ends when its last window is destroyed; a hidden window still counts.
    QApplication::setQuitOnLastWindowClosed(false);

    installProductionServices(appState().services);

    WindowFlow& windows = WindowFlow::instance();
    QObject::connect(&windows, &WindowFlow::lastWindowDestroyed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    windows.openWindow(WindowKind::Login);
    const int rc = windows.anyWindowPresent() ? app.exec() : 0;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rc;
}
