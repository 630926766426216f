// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Shows the wait cursor for its lifetime, over every window of the program, for commands that can
// take longer than a user waits without a sign (key derivation, load, save, import, export). Before
// the work starts, pending paints are done, so that a box just closed leaves no hole behind while the
// work runs.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
