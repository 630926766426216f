#include "gui/AppState.h"

AppState& AppState::instance()
{
    static AppState state;
    return state;
}

void AppState::initGlobals()
{
    currentAccount.clear();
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
    loginPassword.clear();
}
