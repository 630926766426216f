#include "gui/Services.h"

#include "gui/AppState.h"

int showNoticeBox(
    const QString& heading, const QString& body, const QStringList& buttons, int defaultButton, int autoCloseMs)
{
    const auto& show = appState().services.showNoticeBox;
    if (!show) {
        return 0;
    }
    return show(NoticeRequest { heading, body, buttons, defaultButton, autoCloseMs });
}
