// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/SecureBytes.h"
#include "core/Text.h"
#include "store/StoreError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVector>

#include <cstddef>
#include <functional>

// The bytes of a store file. All integers are little endian.
//
//   0  magic "TAVRSTOR"          48  nonce (24 bytes)
//   8  u16 format version (3)    72  u64 length of the sealed body
//  10  u16 flags (1 = password)  80  key check: BLAKE2b-128 of bytes 0..79, keyed with the store key
//  12  u32 KDF algorithm         96  owner check: BLAKE2b-128 of the owner's name, keyed with the store key
//  16  u64 KDF opslimit         112  BLAKE2b-128 of bytes 0..111
//  24  u64 KDF memlimit         128  sealed body: XChaCha20-Poly1305; associated data bytes 0..79 and the
//  32  salt (16 bytes)               owner's name (an account, or empty for the account directory)
//
// Version 2, written before stores had owners, has no owner check: its checksum is at 96, its body at 112
// and only bytes 0..79 are associated data. It is still read, and written as version 3 by the next save.
// Body: u16 field count, per field (u8 name length, name, u16 type, u16 maximum length), u32 record
// count, per record (u8 deleted mark, per field u16 length and bytes).
// The checks only tell a damaged file, a wrong password and another owner apart; the seal protects it.

// One field of a store. Type 10 is text, the only type in use.
struct FieldDescription {
    Text name;
    int type = 0;
    int maxLength = 20;
};

namespace StoreFormat
{
    constexpr quint16 kVersion = 3;
    constexpr quint16 kFlagPassword = 1;
    // KDF algorithms: libsodium's Argon2id, or one keyed hash for a password that is no secret (the
    // directory's published default), which then costs no derivation.
    constexpr quint32 kArgon2id = 2;
    constexpr quint32 kKeyedHash = 0x100;
    constexpr int kSaltOffset = 32;
    constexpr int kNonceOffset = 48;
    constexpr int kSealedHeaderSize = 80;
    constexpr int kCheckSize = 16;
    constexpr int kSaltSize = 16;
    constexpr int kNonceSize = 24;
    constexpr int kTagSize = 16;
    constexpr int kMaxHeaderSize = 128;
    // Costs read from a file are capped before any derivation: the work (passes times memory) at 3 times
    // production's and the memory at twice, so that one derivation takes at most 4 times production's time.
    constexpr quint64 kMaxMemLimit = quint64(128) << 20;
    bool withinCaps(quint64 opsLimit, quint64 memLimit);
    // The largest file a store is read from, and so the largest one it writes.
    constexpr qsizetype kMaxFileSize = (qsizetype(1) << 31) - 1;
    constexpr int kMaxNameLength = 16;

    struct Header {
        quint16 version = 0;
        quint32 algorithm = 0;
        quint64 opsLimit = 0;
        quint64 memLimit = 0;
        int size() const { return version == 2 ? 112 : 128; }
    };

    // A store's key and what it was derived from: a save under it keeps salt and cost.
    struct Key {
        Header header;
        QByteArray salt;
        SecureBytes key;
        bool isValid() const { return key.size() > 0; }
    };

    // Argon2id cost of keys made from now on; production keeps libsodium's interactive cost.
    void setKdfCost(quint64 opsLimit, std::size_t memLimit);

    // A fresh salt and its key: Argon2id at the current cost, or the keyed hash.
    bool makeKey(QByteArrayView password, Key& key, quint32 algorithm = kArgon2id);
    // The clear header's checks: magic, version, length, checksum, flags and capped costs.
    StoreError parseHeader(QByteArrayView file, Header& header);
    // The file's own key: header checks first, then one derivation, then the key check.
    StoreError keyOf(QByteArrayView file, QByteArrayView password, Key& key);
    // Whether a key made for this file's salt and cost opens it; no derivation.
    bool keyFits(QByteArrayView file, const Key& key);
    // The same from the file's leading kMaxHeaderSize bytes alone (the body's length is not checked).
    bool keyFitsHeader(QByteArrayView head, const Key& key);
    // Whether `password` opens the file whose leading bytes are `head`: one derivation, unless `key` fits.
    StoreError passwordFitsHeader(QByteArrayView head, QByteArrayView password, const Key& key);
    // What tells one write of a file from another: its leading bytes, which hold the fresh nonce.
    QByteArray versionOf(QByteArrayView file);

    // A file laid out for sealing: header room, then the body as appended, then room for the tag.
    class BodyWriter
    {
    public:
        BodyWriter(const QVector<FieldDescription>& fields, quint32 recordCount, qsizetype valueBytes);
        // A clear body as opened, to be sealed again as it is (under another key).
        explicit BodyWriter(QByteArrayView body);
        ~BodyWriter();
        BodyWriter(const BodyWriter&) = delete;
        BodyWriter& operator=(const BodyWriter&) = delete;
        void appendRecord(const QByteArrayView* values); // one value per field
        // Seals the body in place for its owner under the key with a fresh nonce; false past kMaxFileSize.
        bool seal(const Key& key, QByteArrayView owner, QByteArray& file);

    private:
        QByteArray m_file;
        int m_fieldCount = 0;
    };
    // Opens the file in place with its key: WrongAccount for another owner's, else on success `body`
    // views the clear body inside `file`.
    StoreError open(QByteArray& file, const Key& key, QByteArrayView owner, QByteArrayView& body);

    // Reads a clear body of `fieldCount` fields: `begin` hears the record count, then `visit` gets each
    // record's values in turn, valid while the body is. False at any fault, where it stops.
    bool readBody(QByteArrayView body, int fieldCount, const std::function<void(int count)>& begin,
        const std::function<void(const QByteArrayView* values)>& visit);
} // namespace StoreFormat
