#include "gui/AppState.h"

#include "gui/RowMenu.h"

AppState& AppState::instance()
{
    static AppState state;
    return state;
}

void AppState::initGlobals()
{
    currentAccount.clear();
    leftButtonHeld = false;
    rowMenu = std::make_unique<RowMenu>();
    recordFieldList = QVector<FieldDescription>(8);
    hiddenPasswordList.clear();
    loginPassword.clear();
}

void AppState::startSession(Session session)
{
    currentAccount.fill('\0');
    currentAccount = std::move(session.account);
    loginPassword = std::move(session.password);
}

void AppState::releaseGlobals()
{
    currentAccount.fill('\0');
    currentAccount.clear();
    rowMenu.reset();
    recordFieldList.clear();
    for (Text& t : hiddenPasswordList) {
        t.fill('\0');
    }
    hiddenPasswordList.clear();
    loginPassword.clear();
}
