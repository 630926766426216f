#include "store/StoreFormat.h"

#include <QtEndian>

#include <sodium.h>

#include <cstring>

namespace
{
    quint64 g_opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    std::size_t g_memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    constexpr int kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
    static_assert(crypto_pwhash_SALTBYTES == StoreFormat::kSaltSize);
    static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == StoreFormat::kNonceSize);
    static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == StoreFormat::kTagSize);

    bool sodiumReady()
    {
        static const bool ready = sodium_init() >= 0;
        return ready;
    }

    const unsigned char* u8(QByteArrayView a)
    {
        return reinterpret_cast<const unsigned char*>(a.data());
    }

    unsigned char* u8(QByteArray& a)
    {
        return reinterpret_cast<unsigned char*>(a.data());
    }

    void headerChecksum(const unsigned char* file, unsigned char* out)
    {
        crypto_generichash(out, StoreFormat::kCheckSize, file, StoreFormat::kHeaderChecksumOffset, nullptr, 0);
    }

    // Proves the key without touching the body, under a personalization of its own.
    void keyCheck(const unsigned char* file, const unsigned char* key, unsigned char* out)
    {
        static const unsigned char personal[crypto_generichash_blake2b_PERSONALBYTES + 1] = "TavrinelKeyCheck";
        crypto_generichash_blake2b_salt_personal(
            out, StoreFormat::kCheckSize, file, StoreFormat::kSealedHeaderSize, key, kKeySize, nullptr, personal);
    }

    bool keyCheckMatches(const unsigned char* file, const unsigned char* key)
    {
        unsigned char check[StoreFormat::kCheckSize];
        keyCheck(file, key, check);
        return sodium_memcmp(check, file + StoreFormat::kKeyCheckOffset, sizeof check) == 0;
    }

    // A store without password is still sealed, so that damage is found the same way.
    void fixedKey(unsigned char* key)
    {
        static const char label[] = "Tavrinel record store without password";
        crypto_generichash(key, kKeySize, reinterpret_cast<const unsigned char*>(label), sizeof label - 1, nullptr, 0);
    }

    bool derive(QByteArrayView password, StoreFormat::Key& key)
    {
        key.key = SecureBytes(kKeySize);
        if (!key.header.hasPassword()) {
            fixedKey(key.key.data());
            return true;
        }
        const bool ok = crypto_pwhash(key.key.data(), kKeySize, password.data(),
                            static_cast<unsigned long long>(password.size()), u8(key.salt), key.header.opsLimit,
                            static_cast<std::size_t>(key.header.memLimit), static_cast<int>(key.header.algorithm))
            == 0;
        if (!ok) {
            key.key = SecureBytes();
        }
        return ok;
    }

    template <typename T> char* put(char* out, T value)
    {
        qToLittleEndian<T>(value, out);
        return out + sizeof(T);
    }

    template <typename T> void append(QByteArray& out, T value)
    {
        char buffer[sizeof(T)];
        qToLittleEndian<T>(value, buffer);
        out.append(buffer, sizeof(T));
    }
} // namespace

bool StoreFormat::sameName(const Text& a, const Text& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a.at(i);
        char y = b.at(i);
        x = (x >= 'A' && x <= 'Z') ? char(x - 'A' + 'a') : x;
        y = (y >= 'A' && y <= 'Z') ? char(y - 'A' + 'a') : y;
        if (x != y) {
            return false;
        }
    }
    return true;
}

bool StoreFormat::validFields(const QVector<FieldDescription>& fields)
{
    if (fields.isEmpty() || fields.size() > kMaxFields) {
        return false;
    }
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const FieldDescription& f = fields.at(i);
        if (f.name.isEmpty() || f.name.size() > kMaxNameLength || f.type != 10 || f.maxLength < 1
            || f.maxLength > kMaxFieldLength) {
            return false;
        }
        for (qsizetype j = 0; j < i; ++j) {
            if (sameName(fields.at(j).name, f.name)) {
                return false;
            }
        }
    }
    return true;
}

void StoreFormat::setKdfCost(quint64 opsLimit, std::size_t memLimit)
{
    g_opsLimit = opsLimit;
    g_memLimit = memLimit;
}

bool StoreFormat::makeKey(QByteArrayView password, Key& key)
{
    if (!sodiumReady()) {
        return false;
    }
    key.header = Header();
    key.header.version = kVersion;
    if (!password.isEmpty()) {
        key.header.flags = kFlagPassword;
        key.header.algorithm = crypto_pwhash_ALG_ARGON2ID13;
        key.header.opsLimit = g_opsLimit;
        key.header.memLimit = g_memLimit;
    }
    key.salt = QByteArray(kSaltSize, '\0');
    randombytes_buf(key.salt.data(), kSaltSize);
    return derive(password, key);
}

StoreError StoreFormat::parseHeader(QByteArrayView file, Header& header)
{
    if (!sodiumReady() || file.size() < kVersionOffset + 2 || std::memcmp(file.data(), kMagic, 8) != 0) {
        return StoreError::Damaged;
    }
    const char* raw = file.data();
    header.version = qFromLittleEndian<quint16>(raw + kVersionOffset);
    if (header.version != kVersion) {
        return StoreError::UnsupportedVersion;
    }
    if (file.size() < kHeaderSize) {
        return StoreError::Damaged;
    }
    header.flags = qFromLittleEndian<quint16>(raw + kFlagsOffset);
    header.algorithm = qFromLittleEndian<quint32>(raw + kAlgorithmOffset);
    header.opsLimit = qFromLittleEndian<quint64>(raw + kOpsLimitOffset);
    header.memLimit = qFromLittleEndian<quint64>(raw + kMemLimitOffset);
    header.bodyLength = qFromLittleEndian<quint64>(raw + kBodyLengthOffset);
    unsigned char sum[kCheckSize];
    headerChecksum(u8(file), sum);
    if (header.bodyLength != quint64(file.size() - kHeaderSize) || header.bodyLength < quint64(kTagSize)
        || sodium_memcmp(sum, u8(file) + kHeaderChecksumOffset, kCheckSize) != 0) {
        return StoreError::Damaged;
    }
    if ((header.flags & ~kFlagPassword) != 0) {
        return StoreError::UnsupportedVersion;
    }
    if (!header.hasPassword()) {
        return header.algorithm == 0 && header.opsLimit == 0 && header.memLimit == 0 ? StoreError::None
                                                                                     : StoreError::Damaged;
    }
    if (header.algorithm != crypto_pwhash_ALG_ARGON2ID13 || header.opsLimit < crypto_pwhash_argon2id_OPSLIMIT_MIN
        || header.opsLimit > kMaxOpsLimit || header.memLimit < crypto_pwhash_argon2id_MEMLIMIT_MIN
        || header.memLimit > kMaxMemLimit) {
        return StoreError::UnsupportedVersion;
    }
    return StoreError::None;
}

StoreError StoreFormat::keyOf(QByteArrayView file, QByteArrayView password, Key& key)
{
    Header header;
    if (const StoreError error = parseHeader(file, header); error != StoreError::None) {
        return error;
    }
    // A store without password opens only with an empty one, and the other way round.
    if (header.hasPassword() == password.isEmpty()) {
        return StoreError::WrongPassword;
    }
    key.header = header;
    key.salt = file.sliced(kSaltOffset, kSaltSize).toByteArray();
    if (!derive(password, key)) {
        return StoreError::UnsupportedVersion;
    }
    if (!keyCheckMatches(u8(file), key.key.data())) {
        key.key = SecureBytes();
        return header.hasPassword() ? StoreError::WrongPassword : StoreError::Damaged;
    }
    return StoreError::None;
}

bool StoreFormat::keyFits(QByteArrayView file, const Key& key)
{
    Header header;
    return key.isValid() && parseHeader(file, header) == StoreError::None && header.flags == key.header.flags
        && header.algorithm == key.header.algorithm && header.opsLimit == key.header.opsLimit
        && header.memLimit == key.header.memLimit && file.sliced(kSaltOffset, kSaltSize) == key.salt
        && keyCheckMatches(u8(file), key.key.data());
}

QByteArray StoreFormat::versionOf(QByteArrayView file)
{
    return file.size() >= kHeaderSize ? file.sliced(kNonceOffset, kNonceSize).toByteArray() : QByteArray();
}

StoreFormat::BodyWriter::BodyWriter(const QVector<FieldDescription>& fields, quint32 recordCount, qsizetype valueBytes)
    : m_fieldCount(int(fields.size()))
{
    qsizetype size = kHeaderSize + 2 + 4 + qsizetype(recordCount) * (1 + 2 * fields.size()) + valueBytes + kTagSize;
    for (const FieldDescription& f : fields) {
        size += 1 + f.name.size() + 2 + 2;
    }
    m_file.reserve(std::min(size, kMaxFileSize + 1));
    m_file.resize(kHeaderSize);
    append<quint16>(m_file, quint16(fields.size()));
    for (const FieldDescription& f : fields) {
        append<quint8>(m_file, quint8(f.name.size()));
        m_file.append(f.name);
        append<quint16>(m_file, quint16(f.type));
        append<quint16>(m_file, quint16(f.maxLength));
    }
    append<quint32>(m_file, recordCount);
}

void StoreFormat::BodyWriter::appendRecord(const QByteArrayView* values, bool deleted)
{
    if (m_file.size() > kMaxFileSize) {
        return; // seal() refuses it
    }
    m_file.append(char(deleted ? 1 : 0));
    for (int f = 0; f < m_fieldCount; ++f) {
        append<quint16>(m_file, quint16(values[f].size()));
        m_file.append(values[f]);
    }
}

bool StoreFormat::BodyWriter::seal(const Key& key, QByteArray& file)
{
    const qsizetype bodySize = m_file.size() - kHeaderSize;
    if (!key.isValid() || m_file.size() + kTagSize > kMaxFileSize) {
        return false;
    }
    m_file.resize(m_file.size() + kTagSize);
    char* raw = m_file.data();
    std::memset(raw, 0, kHeaderSize);
    std::memcpy(raw, kMagic, 8);
    put<quint16>(raw + kVersionOffset, kVersion);
    put<quint16>(raw + kFlagsOffset, key.header.flags);
    put<quint32>(raw + kAlgorithmOffset, key.header.algorithm);
    put<quint64>(raw + kOpsLimitOffset, key.header.opsLimit);
    put<quint64>(raw + kMemLimitOffset, key.header.memLimit);
    std::memcpy(raw + kSaltOffset, key.salt.constData(), kSaltSize);
    randombytes_buf(raw + kNonceOffset, kNonceSize);
    put<quint64>(raw + kBodyLengthOffset, quint64(bodySize + kTagSize));
    unsigned char* const bytes = u8(m_file);
    keyCheck(bytes, key.key.data(), bytes + kKeyCheckOffset);
    headerChecksum(bytes, bytes + kHeaderChecksumOffset);
    unsigned char* const body = bytes + kHeaderSize;
    crypto_aead_xchacha20poly1305_ietf_encrypt(body, nullptr, body, static_cast<unsigned long long>(bodySize), bytes,
        kSealedHeaderSize, nullptr, bytes + kNonceOffset, key.key.data());
    file = std::move(m_file);
    return true;
}

StoreError StoreFormat::open(QByteArray& file, const Key& key, QByteArrayView& body)
{
    if (!keyFits(file, key)) {
        return StoreError::WrongPassword;
    }
    unsigned char* const bytes = u8(file);
    unsigned char* const sealed = bytes + kHeaderSize;
    const auto sealedLength = static_cast<unsigned long long>(file.size() - kHeaderSize);
    unsigned long long length = 0;
    // The tag is checked before a byte is decrypted: a refused file yields no clear byte.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(sealed, &length, nullptr, sealed, sealedLength, bytes,
            kSealedHeaderSize, bytes + kNonceOffset, key.key.data())
        != 0) {
        return StoreError::Damaged;
    }
    body = QByteArrayView(file).sliced(kHeaderSize, qsizetype(length));
    return StoreError::None;
}

bool StoreFormat::BodyReader::begin(QByteArrayView body)
{
    m_body = body;
    m_pos = 0;
    m_fields.clear();
    const auto take = [this](qsizetype n) {
        const bool ok = m_body.size() - m_pos >= n;
        m_pos += ok ? n : 0;
        return ok ? m_body.data() + m_pos - n : nullptr;
    };
    const char* p = take(2);
    if (!p) {
        return false;
    }
    const quint16 count = qFromLittleEndian<quint16>(p);
    for (int i = 0; i < count; ++i) {
        FieldDescription f;
        const char* length = take(1);
        const char* name = length ? take(quint8(*length)) : nullptr;
        const char* rest = name ? take(4) : nullptr;
        if (!rest) {
            return false;
        }
        f.name = QByteArray(name, quint8(*length));
        f.type = qFromLittleEndian<quint16>(rest);
        f.maxLength = qFromLittleEndian<quint16>(rest + 2);
        m_fields.append(f);
    }
    p = take(4);
    if (!p || !validFields(m_fields)) {
        return false;
    }
    m_recordCount = qFromLittleEndian<quint32>(p);
    // Every record takes at least a mark and a length per field: refuse counts the bytes cannot hold.
    return qsizetype(m_recordCount) <= (m_body.size() - m_pos) / (1 + 2 * m_fields.size());
}

bool StoreFormat::BodyReader::next(QByteArrayView* values, bool& deleted)
{
    const char* const end = m_body.data() + m_body.size();
    const char* p = m_body.data() + m_pos;
    if (p == end || quint8(*p) > 1) {
        return false;
    }
    deleted = *p++ != 0;
    for (const FieldDescription& f : m_fields) {
        if (end - p < 2) {
            return false;
        }
        const quint16 length = qFromLittleEndian<quint16>(p);
        p += 2;
        if (length > f.maxLength || end - p < length) {
            return false;
        }
        *values++ = QByteArrayView(p, length);
        p += length;
    }
    m_pos = p - m_body.data();
    return true;
}
