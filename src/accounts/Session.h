#pragma once

#include "core/Text.h"
#include "store/SecureBytes.h"

// Who signed in: the account and the password typed at sign-in, which protects the personal store.
// Sign-in makes it and hands it to the book; nothing reads it back out of a window's controls.
struct Session {
    Text account;
    SecureBytes password;
};
