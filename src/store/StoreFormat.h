#pragma once

#include "store/FieldDescription.h"
#include "store/SecureBytes.h"
#include "store/StoreError.h"
#include "text/Text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVector>

#include <cstddef>
#include <functional>

struct StoreRecord {
    QVector<Text> values; // one per field
    bool deleted = false;
};

struct StoreContents {
    QVector<FieldDescription> fields;
    QVector<StoreRecord> records;
};

// The same contents with every value in one buffer: a slot per value gives its place and length, so a
// store of many records costs a few allocations, not one per value. Records are appended in the
// body's own layout. A value that does not fit where it was is appended, leaving dead bytes that are
// dropped once they outweigh the live ones. Copies share their buffers until one of them changes.
class PackedContents
{
public:
    QVector<FieldDescription> fields;

    int fieldCount() const { return int(fields.size()); }
    int recordCount() const { return int(m_deleted.size()); }
    QByteArrayView value(int record, int field) const
    {
        const quint64 slot = m_slots.at(qsizetype(record) * fields.size() + field);
        return QByteArrayView(m_bytes.constData() + (slot >> kLengthBits), qsizetype(slot & kLengthMask));
    }
    bool isDeleted(int record) const { return m_deleted.at(record) != 0; }

    // Room for `records` records in all and `valueBytes` more bytes of values.
    void reserve(int records, qsizetype valueBytes);
    // Appends a record of empty values.
    void appendBlank();
    // Appends a record; values past the end are empty, values past the fields ignored.
    // Each value must already fit its field.
    void append(const QByteArrayView* values, int count, bool deleted = false);
    void setValue(int record, int field, QByteArrayView value);
    void markAllDeleted();
    void removeDeleted();
    void clear();
    // Overwrites the values in memory when nothing else shares them.
    void wipe();

    // Sets the values of the record with this index, one per field, into `values` (all empty at the call).
    using RecordValues = std::function<void(int index, QByteArrayView* values)>;
    // Appends the records first, first + 1, ... of `valuesOf` as append does, as long as they fit the
    // buffer where it is; returns how many it appended, at most `count`.
    int appendInPlace(int first, int count, const RecordValues& valuesOf);

    // The body's value bytes become the buffer: decoding copies no value.
    friend class StoreFormat;
    // Seals the records as they are appended.
    friend class SealAhead;

private:
    static constexpr int kLengthBits = 16;
    static constexpr quint64 kLengthMask = (quint64(1) << kLengthBits) - 1;
    static quint64 slot(qsizetype offset, qsizetype length)
    {
        return (quint64(offset) << kLengthBits) | quint64(length);
    }
    // A record's mark and length prefixes, as in a body.
    qsizetype recordOverhead() const { return 1 + 2 * fields.size(); }
    // Makes room for `size` more bytes at the end and returns where they start. A buffer that had to
    // move is handed back in `old`, for the caller to wipe once it has copied what it needs from it.
    char* grow(qsizetype size, QByteArray& old);
    template <typename Keep> void rebuild(int records, Keep keep);
    void compact();

    // From m_recordsBegin on, while m_laidOut holds, the records are laid out exactly as in a body
    // (mark, then length and bytes of each value), so that encoding copies them in one piece.
    QByteArray m_bytes;
    QVector<quint64> m_slots; // offset << 16 | length, fieldCount() per record
    QVector<quint8> m_deleted; // one per record
    qsizetype m_deadBytes = 0;
    qsizetype m_recordsBegin = 0;
    bool m_laidOut = true;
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
// The two checks only tell a damaged file from a wrong password; the seal is what protects it.
// Version 1 files are still read: at 80 they hold a BLAKE2b-256 of bytes 0..79 followed by the sealed
// body, which costs a pass over the whole file on every open and save.
// A store without password has KDF fields of zero and is sealed under a fixed key.
class StoreFormat
{
public:
    static constexpr char kMagic[] = "TAVRSTOR";
    static constexpr quint16 kVersion = 2;
    static constexpr quint16 kFirstVersion = 1;
    static constexpr quint16 kFlagPassword = 1;
    static constexpr int kVersionOffset = 8;
    static constexpr int kFlagsOffset = 10;
    static constexpr int kAlgorithmOffset = 12;
    static constexpr int kOpsLimitOffset = 16;
    static constexpr int kMemLimitOffset = 24;
    static constexpr int kSaltOffset = 32;
    static constexpr int kNonceOffset = 48;
    static constexpr int kBodyLengthOffset = 72;
    // The sealed header: the associated data of the body, and what the checks cover first.
    static constexpr int kSealedHeaderSize = 80;
    static constexpr int kChecksumOffset = 80; // version 1
    static constexpr int kKeyCheckOffset = 80;
    static constexpr int kHeaderChecksumOffset = 96;
    static constexpr int kCheckSize = 16;
    static constexpr int kHeaderSize = 112;
    // A body is sealed and written in parts of this size (a multiple of the keystream's block).
    static constexpr qsizetype kPartBytes = qsizetype(1) << 20;
    // Cost parameters read from a file beyond these are refused before any key derivation.
    static constexpr quint64 kMaxOpsLimit = 16;
    static constexpr quint64 kMaxMemLimit = quint64(1) << 30;
    static constexpr int kMaxNameLength = 16;
    static constexpr int kMaxFieldLength = 1024;
    static constexpr int kMaxFields = 0xffff;

    struct Header {
        quint16 version = 0;
        quint16 flags = 0;
        quint32 algorithm = 0;
        quint64 opsLimit = 0;
        quint64 memLimit = 0;
        quint64 bodyLength = 0;
        bool hasPassword() const { return flags & kFlagPassword; }
    };

    // Names of fields match ignoring ASCII letter case only: GBK bytes are never folded.
    static bool sameName(const Text& a, const Text& b);
    // Fields as stored: at least one, names 1..16 bytes and distinct, type 10, maxLength 1..1024.
    static bool validFields(const QVector<FieldDescription>& fields);

    // Cost of the key derivation for files written from now on.
    static void setKdfCost(quint64 opsLimit, std::size_t memLimit);

    // A key for one write, made ahead of it: a fresh salt, the current cost and the key they give.
    struct SealKey {
        SealKey();
        ~SealKey();
        SealKey(const SealKey&) = delete;
        SealKey& operator=(const SealKey&) = delete;
        Header header; // flags, algorithm and cost of the file it seals
        unsigned char salt[kNonceOffset - kSaltOffset] = {};
        SecureBytes key;
    };
    // False when no key can be derived.
    static bool deriveSealKey(QByteArrayView password, SealKey& sealKey);

    // Seals the contents under the password (empty: no password) with a fresh salt and nonce.
    static bool encode(const StoreContents& contents, QByteArrayView password, QByteArray& fileBytes);
    static bool encode(const PackedContents& contents, QByteArrayView password, QByteArray& fileBytes);
    // Receives a file's bytes in order; false stops the writing.
    using Sink = std::function<bool(const char* data, qsizetype size)>;
    // Seals as encode does, with the key made ahead when there is one (else one derived from the
    // password), and hands the file to the sink part after part, each part on another core while the
    // next one is sealed.
    static bool write(
        const PackedContents& contents, QByteArrayView password, const SealKey* sealKey, const Sink& sink);
    // The whole decoder of outside bytes: header checks, key derivation, authentication, body.
    // Never reads out of bounds and never hands out unauthenticated bytes.
    static StoreError decode(const QByteArray& fileBytes, QByteArrayView password, StoreContents& contents);
    static StoreError decode(const QByteArray& fileBytes, QByteArrayView password, PackedContents& contents);
    // As above, opening the file's own buffer in place; the contents keep it as their values' buffer.
    static StoreError decode(QByteArray&& fileBytes, QByteArrayView password, PackedContents& contents);
    // Hears of a file's fields and record count before its records are read.
    using RecordsBegin = std::function<void(const QVector<FieldDescription>& fields, int recordCount)>;
    // Gets a record's values, one per field, each up to its first zero byte; valid during the call.
    using RecordVisitor = std::function<void(const QByteArrayView* values, int count)>;
    // Reads the records in order without keeping them. The file is checked as decode checks it, its seal
    // included, before `begin` is called; the body is then decrypted in its own buffer, part after part on
    // another core, while `visit` gets each record in turn (those marked deleted too). A body whose records
    // do not parse gives Damaged, after the records before the fault were visited. The clear bytes are
    // wiped before it returns.
    static StoreError readRecords(
        QByteArray& fileBytes, QByteArrayView password, const RecordsBegin& begin, const RecordVisitor& visit);
    // Checks the file as decode does, its seal included, but decrypts only its field list: the contents
    // get the fields and no records. For a write that replaces every record.
    static StoreError decodeFields(QByteArray&& fileBytes, QByteArrayView password, PackedContents& contents);

    // What a file's header and key check prove before its seal is checked.
    struct Unlocked {
        Unlocked();
        Header header;
        SecureBytes key;
    };
    // Enough of a file's first bytes for its header and the field list of any store the program makes.
    static constexpr qsizetype kHeadSize = qsizetype(64) << 10;
    // decodeFields in three steps, so that the seal can be checked on another core while the records
    // that replace the old ones are made:
    // - unlockHead checks the header and proves the key as decode does, from the file's size and its head
    //   (its first kHeadSize bytes, or all of a smaller file). A version 1 file sets `whole`: only its
    //   seal tells a wrong password, so decodeFields must open it.
    // - readFieldList decrypts the field list apart, from the head; `whole` when the list runs past it,
    //   to be asked again with the whole file.
    // - checkSeal checks the whole file's seal. Until it has passed, the fields are unauthenticated and
    //   nothing that depends on them may be written.
    static StoreError unlockHead(
        QByteArrayView head, qsizetype fileSize, QByteArrayView password, Unlocked& unlocked, bool& whole);
    static StoreError readFieldList(
        QByteArrayView fileBytes, const Unlocked& unlocked, PackedContents& contents, bool& whole);
    static StoreError checkSeal(QByteArrayView fileBytes, const Unlocked& unlocked);
    // The clear header's checks as decode makes them before deriving a key, checksum included.
    static StoreError parseHeader(const QByteArray& fileBytes, Header& header);
    static bool decodeBody(const QByteArray& body, StoreContents& contents);
    static QByteArray encodeBody(const StoreContents& contents);
    // On success the contents take over the body's bytes.
    static bool decodeBody(QByteArray body, PackedContents& contents);
    static QByteArray encodeBody(const PackedContents& contents);

private:
    friend class SealAhead;
    static qsizetype bodySize(const PackedContents& contents);
    // The body's field list and record count.
    static qsizetype bodyHeadSize(const PackedContents& contents);
    static char* writeBodyHead(const PackedContents& contents, int recordCount, char* out);
    static void writeBody(const PackedContents& contents, char* out);
    // The clear header of a file sealed with the key, its checks included.
    static void writeHeader(unsigned char* file, const SealKey& sealKey, qsizetype bodySize);
    static StoreContents unpack(const PackedContents& packed);
    // The body of `length` bytes at `offset` in the buffer. On success the contents take the buffer
    // over; otherwise it is left to the caller.
    static bool decodeBody(QByteArray&& buffer, qsizetype offset, qsizetype length, PackedContents& contents);
    static void prepareSealKey(QByteArrayView password, SealKey& sealKey);
    // Without a sink the sealed file ends up in fileBytes.
    static bool seal(qsizetype bodySize, const std::function<void(char*)>& writeBody, QByteArrayView password,
        const SealKey* ready, const Sink* sink, QByteArray& fileBytes);
    static bool sealInParts(unsigned char* file, qsizetype bodySize, const unsigned char* key, const Sink& sink);
    // Magic, version and lengths, from the first bytes of a file of `fileSize` bytes.
    static StoreError readHeader(QByteArrayView head, qsizetype fileSize, Header& header);
    // Flags and key derivation fields.
    static StoreError checkCosts(const Header& header);
    // The header's checks and the file's key, as its version makes them; the body is not touched.
    static StoreError unlock(QByteArray& fileBytes, QByteArrayView password, Header& header, SecureBytes& key);
    static StoreError refusedSeal(const Header& header);
    // unlock, then the whole file's seal: a file ready to be decrypted.
    static StoreError unlockSealed(QByteArray& fileBytes, QByteArrayView password, Unlocked& unlocked);
    // Checks and opens the file in its own buffer: on success the body is the clear `bodyLength` bytes
    // after the header.
    static StoreError open(QByteArray& fileBytes, QByteArrayView password, qsizetype& bodyLength);
    static StoreError openFirstVersion(
        const Header& header, QByteArray& fileBytes, QByteArrayView password, SecureBytes& key);
    static StoreError openCurrentVersion(
        const Header& header, const unsigned char* file, QByteArrayView password, SecureBytes& key);
};
