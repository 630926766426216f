#pragma once

#include "accounts/Session.h"
#include "core/Text.h"
#include "gui/Services.h"
#include "store/FieldDescription.h"
#include "store/SecureBytes.h"

#include <QList>
#include <QVector>

#include <memory>

// What is truly global, from start-up to exit: the outside services and the signed-in session.
class AppState
{
public:
    static AppState& instance();

    void initGlobals();
    void releaseGlobals();
    // Takes over the signed-in account and its password for the book that opens next.
    void startSession(Session session);

    Text currentAccount;
    // The password typed at sign-in; it protects the personal store for this session.
    SecureBytes loginPassword;

    Services services;

private:
    AppState() = default;
};

inline AppState& appState()
{
    return AppState::instance();
}
