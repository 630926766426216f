#pragma once

#include "core/Text.h"
#include "store/FieldDescription.h"
#include "store/SecureBytes.h"
#include "store/StoreError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVector>

#include <cstddef>

struct StoreRecord {
    QVector<Text> values; // one per field
    bool deleted = false;
};

struct StoreContents {
    QVector<FieldDescription> fields;
    QVector<StoreRecord> records;
};

// The bytes of a store file. All integers are little endian.
//
//   0  magic "TAVRSTOR"          48  nonce (24 bytes)
//   8  u16 format version (2)    72  u64 length of the sealed body
//  10  u16 flags (1 = password)  80  key check: BLAKE2b-128 of bytes 0..79, keyed with the store key (*)
//  12  u32 KDF algorithm         96  BLAKE2b-128 of bytes 0..95
//  16  u64 KDF opslimit         112  sealed body: XChaCha20-Poly1305, bytes 0..79 as associated data
//  24  u64 KDF memlimit
//  32  salt (16 bytes)          (*) personalization "TavrinelKeyCheck"
//
// Body: u16 field count, per field (u8 name length, name, u16 type, u16 maximum length), u32 record
// count, per record (u8 deleted mark, per field u16 length and bytes).
// The two checks only tell a damaged file from a wrong password; the seal is what protects it.
// A store without password has KDF fields of zero and is sealed under a fixed key.
namespace StoreFormat
{
    constexpr char kMagic[] = "TAVRSTOR";
    constexpr quint16 kVersion = 2;
    constexpr quint16 kFlagPassword = 1;
    constexpr int kVersionOffset = 8;
    constexpr int kFlagsOffset = 10;
    constexpr int kAlgorithmOffset = 12;
    constexpr int kOpsLimitOffset = 16;
    constexpr int kMemLimitOffset = 24;
    constexpr int kSaltOffset = 32;
    constexpr int kNonceOffset = 48;
    constexpr int kBodyLengthOffset = 72;
    constexpr int kSealedHeaderSize = 80; // the body's associated data
    constexpr int kKeyCheckOffset = 80;
    constexpr int kHeaderChecksumOffset = 96;
    constexpr int kCheckSize = 16;
    constexpr int kHeaderSize = 112;
    constexpr int kSaltSize = 16;
    constexpr int kNonceSize = 24;
    constexpr int kTagSize = 16;
    // Costs read from a file beyond 4 times production work or 256 MiB are refused before any derivation.
    constexpr quint64 kMaxOpsLimit = 8;
    constexpr quint64 kMaxMemLimit = quint64(256) << 20;
    // The largest file a store is read from, and so the largest one it writes.
    constexpr qsizetype kMaxFileSize = (qsizetype(1) << 31) - 1;
    constexpr int kMaxNameLength = 16;
    constexpr int kMaxFieldLength = 1024;
    constexpr int kMaxFields = 0xffff;

    struct Header {
        quint16 version = 0;
        quint16 flags = 0;
        quint32 algorithm = 0;
        quint64 opsLimit = 0;
        quint64 memLimit = 0;
        quint64 bodyLength = 0;
        bool hasPassword() const { return flags & kFlagPassword; }
    };

    // A store's key and what it was derived from: a save under it keeps salt and cost.
    struct Key {
        Header header; // flags, algorithm and cost
        QByteArray salt;
        SecureBytes key;
        bool isValid() const { return key.size() > 0; }
    };

    // Names of fields match ignoring ASCII letter case only: GBK bytes are never folded.
    bool sameName(const Text& a, const Text& b);
    // Fields as stored: at least one, names 1..16 bytes and distinct, type 10, maxLength 1..1024.
    bool validFields(const QVector<FieldDescription>& fields);
    // Cost of keys made from now on; production keeps libsodium's interactive cost.
    void setKdfCost(quint64 opsLimit, std::size_t memLimit);

    // A fresh salt at the current cost, and its key (a fixed key for an empty password).
    bool makeKey(QByteArrayView password, Key& key);
    // The clear header's checks: magic, version, length, checksum, flags and capped costs.
    StoreError parseHeader(QByteArrayView file, Header& header);
    // The file's own key: header checks first, then one derivation, then the key check.
    StoreError keyOf(QByteArrayView file, QByteArrayView password, Key& key);
    // Whether a key made for this file's salt and cost opens it; no derivation.
    bool keyFits(QByteArrayView file, const Key& key);
    // The file's version: its nonce, fresh at every write.
    QByteArray versionOf(QByteArrayView file);

    // A file laid out for sealing: header room, then the body as appended, then room for the tag.
    class BodyWriter
    {
    public:
        BodyWriter(const QVector<FieldDescription>& fields, quint32 recordCount, qsizetype valueBytes);
        void appendRecord(const QByteArrayView* values, bool deleted = false); // one value per field
        // Seals the body in place under the key with a fresh nonce; false past kMaxFileSize.
        bool seal(const Key& key, QByteArray& file);

    private:
        QByteArray m_file;
        int m_fieldCount = 0;
    };
    // Opens the file in place with its key: on success `body` views the clear body inside `file`.
    StoreError open(QByteArray& file, const Key& key, QByteArrayView& body);

    // Reads a clear body: the field list, then the records in order.
    class BodyReader
    {
    public:
        bool begin(QByteArrayView body);
        const QVector<FieldDescription>& fields() const { return m_fields; }
        quint32 recordCount() const { return m_recordCount; }
        // The next record's values (fieldCount of them, valid while the body is); false at a fault.
        bool next(QByteArrayView* values, bool& deleted);
        bool atEnd() const { return m_pos == m_body.size(); }

    private:
        QByteArrayView m_body;
        qsizetype m_pos = 0;
        QVector<FieldDescription> m_fields;
        quint32 m_recordCount = 0;
    };

    // The clear body as StoreContents; false at any fault.
    bool decodeBody(QByteArrayView body, StoreContents& contents);

    // Whole-file conveniences over the above, for stores held as StoreContents.
    bool encode(const StoreContents& contents, const Key& key, QByteArray& file);
    bool encode(const StoreContents& contents, QByteArrayView password, QByteArray& file);
    StoreError decode(const QByteArray& file, QByteArrayView password, StoreContents& contents);
    StoreError decode(const QByteArray& file, const Key& key, StoreContents& contents);
} // namespace StoreFormat
