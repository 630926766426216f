// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/StoreFormat.h"

#include "core/WipedBytes.h"

#include <QtEndian>

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace
{
    // The Argon2id cost that makeKey gives new keys, changed only by setKdfCost. Files carry their
    // own cost in the header and are derived with that.
    quint64 g_opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    std::size_t g_memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    // memcmp and memcpy use only its first 8 bytes; the terminating NUL is never written.
    constexpr char kMagic[] = "TAVRSTOR";
    constexpr int kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
    // Ties the layout constants in StoreFormat.h to libsodium's sizes, so a mismatch fails the
    // build instead of misplacing bytes.
    static_assert(crypto_pwhash_SALTBYTES == StoreFormat::kSaltSize);
    static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == StoreFormat::kNonceSize);
    static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == StoreFormat::kTagSize);

    bool sodiumReady()
    {
        // Runs sodium_init once, thread-safe as a function-local static. A failure is remembered,
        // and makeKey and parseLeading then refuse.
        static const bool ready = sodium_init() >= 0;
        return ready;
    }

    const unsigned char* u8(QByteArrayView a)
    {
        return reinterpret_cast<const unsigned char*>(a.data());
    }

    int checksumOffset(const StoreFormat::Header& header)
    {
        // 112 for a version 3 header of 128 bytes, and 96 for version 2's 112 bytes.
        return header.size() - StoreFormat::kCheckSize;
    }

    constexpr char kKeyPersonal[] = "TavrinelKeyCheck";
    constexpr char kOwnerPersonal[] = "TavrinelOwnerChk";

    // Keyed checks under personalizations of their own prove the key, or the owner, without the body:
    // writes the check to `out`, or, given `expected`, compares it.
    bool keyedCheck(QByteArrayView in, const unsigned char* key, const char* personal, unsigned char* out,
        const char* expected = nullptr)
    {
        unsigned char check[StoreFormat::kCheckSize];
        // With out given, the check is written there and expected is not read. With out null, it
        // goes to the local buffer and is compared in constant time. With both null it returns
        // true. BLAKE2b reads 16 personalization bytes, which is the length of both constants
        // above without their NUL.
        crypto_generichash_blake2b_salt_personal(out ? out : check, StoreFormat::kCheckSize, u8(in),
            static_cast<unsigned long long>(in.size()), key, kKeySize, nullptr,
            reinterpret_cast<const unsigned char*>(personal));
        return !expected || sodium_memcmp(check, expected, sizeof check) == 0;
    }

    bool keyCheckMatches(QByteArrayView file, const unsigned char* key)
    {
        // A wrong password gives another key and so another check at byte 80, which is found
        // without touching the body.
        return keyedCheck(file.first(StoreFormat::kSealedHeaderSize), key, kKeyPersonal, nullptr, file.data() + 80);
    }

    bool derive(QByteArrayView password, StoreFormat::Key& key)
    {
        // Allocated before hashing and dropped again on failure, so the key is invalid whenever
        // derive returns false.
        key.key = SecureBytes(kKeySize);
        bool ok = false;
        if (key.header.algorithm == StoreFormat::kKeyedHash) {
            // The keyed hash is one BLAKE2b pass over the password, keyed by the 16-byte salt,
            // with no cost parameters.
            ok = crypto_generichash(key.key.data(), kKeySize, u8(password),
                     static_cast<unsigned long long>(password.size()), u8(key.salt), StoreFormat::kSaltSize)
                == 0;
        } else {
            // An empty view may have a null data pointer, so "" is passed instead. The costs come
            // from the key's header, which for a file read here has passed withinCaps.
            ok = crypto_pwhash(key.key.data(), kKeySize, password.isEmpty() ? "" : password.data(),
                     static_cast<unsigned long long>(password.size()), u8(key.salt), key.header.opsLimit,
                     static_cast<std::size_t>(key.header.memLimit), crypto_pwhash_ALG_ARGON2ID13)
                == 0;
        }
        if (!ok) {
            key.key = SecureBytes();
        }
        return ok;
    }

    template <typename T> void append(QByteArray& out, T value)
    {
        char buffer[sizeof(T)];
        // Writes T little endian whatever the host's byte order.
        qToLittleEndian<T>(value, buffer);
        out.append(buffer, sizeof(T));
    }

    // The associated data of the seal: the header's first bytes and, from version 3, the owner's name.
    QByteArray associatedData(QByteArrayView file, const StoreFormat::Header& header, QByteArrayView owner)
    {
        QByteArray data = file.first(StoreFormat::kSealedHeaderSize).toByteArray();
        if (header.version >= 3) {
            // From version 3, the owner's name joins the associated data, so a body sealed for one
            // owner fails authentication under another name even with the right key.
            data.append(owner);
        }
        return data;
    }
} // namespace

bool StoreFormat::withinCaps(quint64 opsLimit, quint64 memLimit)
{
    // Work is counted as passes times memory in KiB. With libsodium's interactive 2 passes and 64
    // MiB (65536 KiB), maxWork = 3*2*65536 = 393216: 4 passes at 96 MiB make exactly 393216 and
    // pass, while 4 at 128 MiB do not. The earlier bounds keep the product far from overflowing.
    const quint64 maxWork
        = 3 * quint64(crypto_pwhash_OPSLIMIT_INTERACTIVE) * (crypto_pwhash_MEMLIMIT_INTERACTIVE >> 10);
    return opsLimit >= crypto_pwhash_argon2id_OPSLIMIT_MIN && memLimit >= crypto_pwhash_argon2id_MEMLIMIT_MIN
        && memLimit <= kMaxMemLimit && opsLimit <= maxWork && opsLimit * (memLimit >> 10) <= maxWork;
}

void StoreFormat::setKdfCost(quint64 opsLimit, std::size_t memLimit)
{
    // Only keys made afterwards use it; existing keys and files keep the cost in their header.
    g_opsLimit = opsLimit;
    g_memLimit = memLimit;
}

bool StoreFormat::makeKey(QByteArrayView password, Key& key, quint32 algorithm)
{
    // An empty password is refused, so makeKey never makes a key without one.
    if (!sodiumReady() || password.isEmpty()) {
        return false;
    }
    const bool argon = algorithm == kArgon2id;
    // Other algorithms get zero costs, which parseLeading requires of the keyed hash.
    key.header = { kVersion, algorithm, argon ? g_opsLimit : 0, argon ? quint64(g_memLimit) : 0 };
    key.salt = QByteArray(kSaltSize, '\0');
    // A fresh salt for each key gives a new store a different key even under the same password.
    randombytes_buf(key.salt.data(), kSaltSize);
    return derive(password, key);
}

// The header's checks; the body's length against the file's only when the whole file is there.
static StoreError parseLeading(QByteArrayView file, StoreFormat::Header& header, bool wholeFile)
{
    using namespace StoreFormat;
    // Ten bytes cover the magic and version. The full length is checked once the version fixes the
    // header size.
    if (!sodiumReady() || file.size() < 10 || std::memcmp(file.data(), kMagic, 8) != 0) {
        return StoreError::Damaged;
    }
    const char* raw = file.data();
    header.version = qFromLittleEndian<quint16>(raw + 8);
    if (header.version != 2 && header.version != 3) {
        return StoreError::UnsupportedVersion;
    }
    if (file.size() < header.size()) {
        return StoreError::Damaged;
    }
    const quint16 flags = qFromLittleEndian<quint16>(raw + 10);
    header.algorithm = qFromLittleEndian<quint32>(raw + 12);
    header.opsLimit = qFromLittleEndian<quint64>(raw + 16);
    header.memLimit = qFromLittleEndian<quint64>(raw + 24);
    const quint64 bodyLength = qFromLittleEndian<quint64>(raw + 72);
    unsigned char sum[kCheckSize];
    // The unkeyed checksum up to the checksum field tells a damaged header from a wrong password
    // before any derivation.
    crypto_generichash(sum, kCheckSize, u8(file), quint64(checksumOffset(header)), nullptr, 0);
    // With wholeFile, the recorded length must equal what follows the header: for a version 3 file
    // of 1000 bytes that is 872. Any body must at least hold the tag.
    if ((wholeFile && bodyLength != quint64(file.size() - header.size())) || bodyLength < quint64(kTagSize)
        || sodium_memcmp(sum, file.data() + checksumOffset(header), kCheckSize) != 0) {
        return StoreError::Damaged;
    }
    // Argon2id costs are accepted only within the caps, so no header can ask for a longer
    // derivation. The keyed hash is accepted only from version 3 and with both costs zero.
    const bool argon = header.algorithm == kArgon2id && withinCaps(header.opsLimit, header.memLimit);
    const bool hash
        = header.algorithm == kKeyedHash && header.version >= 3 && header.opsLimit == 0 && header.memLimit == 0;
    // Other flags, or an algorithm failing these rules, give UnsupportedVersion rather than
    // Damaged.
    return flags == kFlagPassword && (argon || hash) ? StoreError::None : StoreError::UnsupportedVersion;
}

StoreError StoreFormat::parseHeader(QByteArrayView file, Header& header)
{
    return parseLeading(file, header, true);
}

// The key's derivation and check from a header, checked whole or alone.
static StoreError keyOfLeading(QByteArrayView file, QByteArrayView password, StoreFormat::Key& key, bool wholeFile)
{
    using namespace StoreFormat;
    Header header;
    if (const StoreError error = parseLeading(file, header, wholeFile); error != StoreError::None) {
        return error;
    }
    key.header = header;
    key.salt = file.sliced(kSaltOffset, kSaltSize).toByteArray();
    if (!derive(password, key)) {
        // A failed derivation is reported as UnsupportedVersion, not as a wrong password.
        return StoreError::UnsupportedVersion;
    }
    if (!keyCheckMatches(file, key.key.data())) {
        // Dropped on a mismatch, so a wrong password never leaves a valid-looking key.
        key.key = SecureBytes();
        return StoreError::WrongPassword;
    }
    return StoreError::None;
}

StoreError StoreFormat::keyOf(QByteArrayView file, QByteArrayView password, Key& key)
{
    return keyOfLeading(file, password, key, true);
}

static bool keyFitsLeading(QByteArrayView file, const StoreFormat::Key& key, bool wholeFile)
{
    using namespace StoreFormat;
    Header header;
    // Every input of the derivation must match before the key check confirms. With wholeFile
    // false, the header bytes alone are enough, as keyFitsHeader and passwordFitsHeader need.
    return key.isValid() && parseLeading(file, header, wholeFile) == StoreError::None
        && header.algorithm == key.header.algorithm && header.opsLimit == key.header.opsLimit
        && header.memLimit == key.header.memLimit && file.sliced(kSaltOffset, kSaltSize) == key.salt
        && keyCheckMatches(file, key.key.data());
}

bool StoreFormat::keyFits(QByteArrayView file, const Key& key)
{
    return keyFitsLeading(file, key, true);
}

bool StoreFormat::keyFitsHeader(QByteArrayView head, const Key& key)
{
    return keyFitsLeading(head, key, false);
}

StoreError StoreFormat::passwordFitsHeader(QByteArrayView head, QByteArrayView password, const Key& key)
{
    Key probe;
    // probe is thrown away: only whether the password yields a key that passes the check matters,
    // and the caller's key is left untouched.
    return keyFitsLeading(head, key, false) ? StoreError::None : keyOfLeading(head, password, probe, false);
}

QByteArray StoreFormat::versionOf(QByteArrayView file)
{
    // At most 128 bytes, fewer for a short file. For version 3 these hold the nonce and every
    // check, so each seal gives a new value; for version 2 they also take the first 16 sealed body
    // bytes.
    return file.first(std::min<qsizetype>(file.size(), kMaxHeaderSize)).toByteArray();
}

StoreFormat::BodyWriter::BodyWriter(const QVector<FieldDescription>& fields, quint32 recordCount, qsizetype valueBytes)
    : m_fieldCount(int(fields.size()))
{
    // Size hint: header room, the field count, the record count, one mark plus two length bytes
    // per field for each record, the caller's value bytes and the tag. Capped at kMaxFileSize + 1,
    // so a huge hint reserves no more than one byte past the limit.
    qsizetype size = kMaxHeaderSize + 2 + 4 + qsizetype(recordCount) * (1 + 2 * fields.size()) + valueBytes + kTagSize;
    for (const FieldDescription& f : fields) {
        size += 1 + f.name.size() + 2 + 2;
    }
    m_file.reserve(std::min(size, kMaxFileSize + 1));
    // Header room that seal zeroes and fills.
    m_file.resize(kMaxHeaderSize);
    append<quint16>(m_file, quint16(fields.size()));
    for (const FieldDescription& f : fields) {
        append<quint8>(m_file, quint8(f.name.size()));
        m_file.append(f.name);
        append<quint16>(m_file, quint16(f.type));
        append<quint16>(m_file, quint16(f.maxLength));
    }
    append<quint32>(m_file, recordCount);
}

StoreFormat::BodyWriter::BodyWriter(QByteArrayView body)
{
    m_file.reserve(kMaxHeaderSize + body.size() + kTagSize);
    m_file.resize(kMaxHeaderSize);
    // Copied as it is after the header room, for seal to encrypt unchanged.
    m_file.append(body);
}

StoreFormat::BodyWriter::~BodyWriter()
{
    // A body never sealed (a save refused part way) holds every value in the clear.
    WipedBytes::wipe(m_file);
}

void StoreFormat::BodyWriter::appendRecord(const QByteArrayView* values)
{
    if (m_file.size() > kMaxFileSize) {
        return; // seal() refuses it
    }
    // Grown here, not by QByteArray: the buffer it would leave behind holds the rows so far in the clear.
    qsizetype need = 1 + kTagSize;
    for (int f = 0; f < m_fieldCount; ++f) {
        need += 2 + values[f].size();
    }
    if (m_file.size() + need > m_file.capacity()) {
        QByteArray larger;
        // At least doubles: with capacity 1000, size 990 and need 50, the new buffer reserves
        // 2000.
        larger.reserve(std::max(2 * m_file.capacity(), m_file.size() + need));
        larger.append(m_file);
        // The old buffer is wiped before its release, since the move below frees it.
        WipedBytes::wipe(m_file);
        m_file = std::move(larger);
    }
    m_file.append(char(0));
    for (int f = 0; f < m_fieldCount; ++f) {
        append<quint16>(m_file, quint16(values[f].size()));
        m_file.append(values[f]);
    }
}

bool StoreFormat::BodyWriter::seal(const Key& key, QByteArrayView owner, QByteArray& file)
{
    // Taken before the tag room is added: this is the plaintext length encrypted below.
    const qsizetype bodySize = m_file.size() - kMaxHeaderSize;
    // File plus tag must stay within kMaxFileSize, the largest size a reader accepts.
    if (!key.isValid() || m_file.size() + kTagSize > kMaxFileSize) {
        return false;
    }
    m_file.resize(m_file.size() + kTagSize);
    char* raw = m_file.data();
    // Zeroed first, so any bytes the steps below do not write stay zero.
    std::memset(raw, 0, kMaxHeaderSize);
    std::memcpy(raw, kMagic, 8);
    qToLittleEndian<quint16>(kVersion, raw + 8);
    qToLittleEndian<quint16>(kFlagPassword, raw + 10);
    qToLittleEndian<quint32>(key.header.algorithm, raw + 12);
    qToLittleEndian<quint64>(key.header.opsLimit, raw + 16);
    qToLittleEndian<quint64>(key.header.memLimit, raw + 24);
    std::memcpy(raw + kSaltOffset, key.salt.constData(), kSaltSize);
    // A fresh nonce on every seal is what versionOf sees as a new version.
    randombytes_buf(raw + kNonceOffset, kNonceSize);
    // Body plus tag: the bytes after the 128-byte header.
    qToLittleEndian<quint64>(quint64(bodySize + kTagSize), raw + 72);
    auto* const bytes = reinterpret_cast<unsigned char*>(raw);
    // Order matters: the key check covers bytes 0..79, so the nonce and length must be written
    // before it, and the checksum covers 0..111, so it comes after both keyed checks.
    keyedCheck(QByteArrayView(raw, kSealedHeaderSize), key.key.data(), kKeyPersonal, bytes + 80);
    keyedCheck(owner, key.key.data(), kOwnerPersonal, bytes + 96);
    crypto_generichash(bytes + kMaxHeaderSize - kCheckSize, kCheckSize, bytes, kMaxHeaderSize - kCheckSize, nullptr, 0);
    // Header { kVersion } only selects version 3 for associatedData; its other fields are not
    // read.
    const QByteArray ad = associatedData(m_file, Header { kVersion }, owner);
    unsigned char* const body = bytes + kMaxHeaderSize;
    // Encrypts in place with no detached tag, so the ciphertext overwrites the body and the tag
    // fills the room reserved after it.
    crypto_aead_xchacha20poly1305_ietf_encrypt(body, nullptr, body, static_cast<unsigned long long>(bodySize), u8(ad),
        static_cast<unsigned long long>(ad.size()), nullptr, bytes + kNonceOffset, key.key.data());
    file = std::move(m_file);
    return true;
}

StoreError StoreFormat::open(QByteArray& file, const Key& key, QByteArrayView owner, QByteArrayView& body)
{
    Header header;
    // keyFits already ran parseLeading; the second parse only fills header for its version and
    // size.
    if (!keyFits(file, key) || parseHeader(file, header) != StoreError::None) {
        return StoreError::WrongPassword;
    }
    // Version 2 files have no owner check and go straight to decryption.
    if (header.version >= 3 && !keyedCheck(owner, key.key.data(), kOwnerPersonal, nullptr, file.constData() + 96)) {
        return StoreError::WrongAccount;
    }
    const QByteArray ad = associatedData(file, header, owner);
    auto* const sealed = reinterpret_cast<unsigned char*>(file.data()) + header.size();
    const auto sealedLength = static_cast<unsigned long long>(file.size() - header.size());
    unsigned long long length = 0;
    // The tag is checked before a byte is decrypted: a refused file yields no clear byte.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(sealed, &length, nullptr, sealed, sealedLength, u8(ad),
            static_cast<unsigned long long>(ad.size()), u8(file) + kNonceOffset, key.key.data())
        != 0) {
        return StoreError::Damaged;
    }
    // length is the sealed length minus the tag. body points into file and is valid while file
    // lives unchanged.
    body = QByteArrayView(file).sliced(header.size(), qsizetype(length));
    return StoreError::None;
}

bool StoreFormat::readBody(QByteArrayView body, int fieldCount, const std::function<void(int count)>& begin,
    const std::function<void(const QByteArrayView* values)>& visit)
{
    const char* p = body.data();
    const char* const end = p + body.size();
    // Moves p forward by n and returns the old position, or returns null without moving when fewer
    // than n bytes remain.
    const auto take = [&p, end](qsizetype n) { return end - p >= n ? (p += n) - n : nullptr; };
    const char* at = take(2);
    // The stored field count must equal the caller's.
    if (!at || qFromLittleEndian<quint16>(at) != fieldCount) {
        return false;
    }
    QVector<FieldDescription> fields(fieldCount);
    for (FieldDescription& f : fields) {
        const char* length = take(1);
        // Chained, so the first short read makes every later step null.
        const char* name = length ? take(quint8(*length)) : nullptr;
        const char* rest = name ? take(4) : nullptr;
        if (!rest) {
            return false;
        }
        f = { QByteArray(name, quint8(*length)), qFromLittleEndian<quint16>(rest),
            qFromLittleEndian<quint16>(rest + 2) };
    }
    at = take(4);
    // Every record takes at least a mark and a length per field: refuse counts the bytes cannot hold.
    const quint32 count = at ? qFromLittleEndian<quint32>(at) : 0;
    // With 8 fields, each record needs at least 17 bytes, so 100 remaining bytes allow at most 5
    // records. A larger count is refused before begin hears it.
    if (!at || qsizetype(count) > (end - p) / (1 + 2 * fieldCount)) {
        return false;
    }
    begin(int(count));
    QVector<QByteArrayView> values(fieldCount);
    for (quint32 r = 0; r < count; ++r) {
        const char* mark = take(1);
        if (!mark || quint8(*mark) > 1) { // the mark of a deleted record, which no save writes any more
            return false;
        }
        for (int i = 0; i < fieldCount; ++i) {
            const char* length = take(2);
            const quint16 size = length ? qFromLittleEndian<quint16>(length) : 0;
            // A value longer than its field's declared maximum is refused.
            const char* value = length && size <= fields.at(i).maxLength ? take(size) : nullptr;
            if (!value) {
                return false;
            }
            values[i] = QByteArrayView(value, size);
        }
        visit(values.constData());
    }
    // Bytes left after the last record make the body invalid.
    return p == end;
}
