#pragma once

// Why the last record-store operation failed.
enum class StoreError {
    None,
    Missing, // the file or its folder does not exist
    Unreadable, // the file exists but cannot be read
    Busy, // another running copy holds the store
    Damaged, // not a store file, truncated or altered
    WrongPassword, // the password does not open it
    AlreadyOpen, // this store is already open
    UnsupportedVersion, // a newer format, or key-derivation costs above the caps
    InvalidFields, // the field list breaks the rules of createStore
    WriteFailed, // the disk or folder refused the write; the file is as it was
    NotSynced, // the new file is in place, but the folder's sync failed
    SymbolicLink, // the path is a symbolic link, which is never written through
    TooLarge, // the file would outgrow what can be read back
    Changed, // another copy wrote the store since it was last read or written here
    NoCurrentStore,
    NoSuchField,
    NoCurrentRecord, // the record cursor is past the end
    TransactionActive, // beginTransaction inside a transaction
};
