// SPDX-License-Identifier: GPL-3.0-or-later

// A start-up to measure from outside: "login <run directory>" starts the program's login window as
// main() does (transition off, notices answered at once); "bare" shows a plain widget of the same size.
// Either prints "idle" from a zero-timer once its window is shown, then quits.
#include "core/Platform.h"
#include "core/RunDirectory.h"
#include "gui/AppState.h"
#include "gui/WindowFlow.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool login = argc >= 3 && std::strcmp(argv[1], "login") == 0;
    if (login) {
        // What main() does before the application object.
        Platform::hardenProcess();
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QCoreApplication::arguments();

    QWidget bare;
    if (login) {
        RunDirectory::set(args.at(2));
        AppState& state = appState();
        state.services.frameMs = 0;
        state.services.showNoticeBox = [](const NoticeRequest&) { return 1; };
        WindowFlow::instance().openWindow(WindowKind::Login);
    } else {
        bare.resize(367, 153);
        bare.show();
    }
    QTimer::singleShot(0, &app, [] {
        std::fputs("idle\n", stdout);
        std::fflush(stdout);
        // exit(), not quit(): quit() first asks every window to close, and ours decide that themselves.
        QCoreApplication::exit(0);
    });
    return app.exec();
}
