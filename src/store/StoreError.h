// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Why a store could not be read or written.
enum class StoreError {
    None,
    Missing, // the file or its folder does not exist
    Unreadable, // the file exists but cannot be read
    NotRegularFile, // a FIFO, device or folder lies under the store's or its lock's name
    Busy, // another running copy holds the store
    Damaged, // not a store file, truncated or altered
    WrongPassword, // the password does not open it
    WrongAccount, // the store belongs to another account
    UnsupportedVersion, // a newer format, or key-derivation costs above the caps
    WriteFailed, // the disk or folder refused the write; the file is as it was
    NotSynced, // the new file is in place, but the folder's sync failed
    SymbolicLink, // the path is a symbolic link, which is never written through
    TooLarge, // the file would outgrow what can be read back
    Changed, // another copy wrote the store since it was last read or written here
    TooLong, // a value is longer than its field
    PasswordChanged, // the store is sealed (or being sealed) under another password than this copy's
};
