#pragma once

// Why the last record-store operation failed.
enum class StoreError {
    None,
    Missing, // the file or its folder does not exist
    Unreadable, // the file exists but cannot be read
    Busy, // another running copy holds the store
    Damaged, // not a store file, truncated or altered
    WrongPassword, // authentication failed with the given password
    AlreadyOpen, // this store is already open
    UnsupportedVersion, // a newer format or cost parameters we refuse
    InvalidFields, // the field list breaks the rules of createStore
    WriteFailed, // the disk refused the write; the file is as it was
    NoCurrentStore,
    NoSuchField,
    NoCurrentRecord, // the record cursor is past the end
    TransactionActive, // beginTransaction inside a transaction
};
