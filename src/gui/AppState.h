#pragma once

#include "accounts/Session.h"
#include "core/Text.h"
#include "gui/Services.h"
#include "store/FieldDescription.h"
#include "store/SecureBytes.h"

#include <QList>
#include <QVector>

#include <memory>

class RowMenu;

// The state every part of the program shares, from start-up to exit.
class AppState
{
public:
    static AppState& instance();

    void initGlobals();
    void releaseGlobals();
    // Takes over the signed-in account and its password for the book that opens next.
    void startSession(Session session);

    Text currentAccount;
    bool leftButtonHeld = false;
    std::unique_ptr<RowMenu> rowMenu;
    QVector<FieldDescription> recordFieldList;
    QList<Text> hiddenPasswordList;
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
