/*
 * Runs the Qt event loop between setting up and releasing the application globals.
 */
#include "app/AppState.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    appState().initGlobals();
    const int rc = app.exec();
    appState().releaseGlobals();
    return rc;
}
