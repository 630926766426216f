// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/PersonalStore.h"

// Who signed in, handed by the window flow to the book window, and by nothing else: the account's
// personal store, opened at sign-in with the password typed there, which it keeps in locked memory
// with the key derived from it until the book closes. No global holds it.
struct Session {
    PersonalStore store;
    StoreError opened = StoreError::None; // how the store opened at sign-in
    const Text& account() const { return store.account(); }
};
