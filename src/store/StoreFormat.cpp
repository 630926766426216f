#include "store/StoreFormat.h"

#include "memory/LargeBuffer.h"
#include "store/BodySeal.h"
#include "store/SecureBytes.h"
#include "threads/Beside.h"

#include <QtEndian>

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <utility>
#include <vector>

namespace
{
    quint64 g_opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    std::size_t g_memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

    constexpr int kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
    // The seal's tag, after the body.
    constexpr qsizetype kSealOverhead = qsizetype(BodySeal::kTagSize);
    static_assert(crypto_pwhash_SALTBYTES == StoreFormat::kNonceOffset - StoreFormat::kSaltOffset);
    static_assert(
        crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == StoreFormat::kBodyLengthOffset - StoreFormat::kNonceOffset);
    static_assert(crypto_generichash_BYTES == StoreFormat::kHeaderSize - StoreFormat::kChecksumOffset);

    bool sodiumReady()
    {
        static const bool ready = sodium_init() >= 0;
        return ready;
    }

    unsigned char* bytes(QByteArray& a)
    {
        return reinterpret_cast<unsigned char*>(a.data());
    }

    const unsigned char* bytes(const QByteArray& a)
    {
        return reinterpret_cast<const unsigned char*>(a.constData());
    }

    template <typename T> T readLe(const QByteArray& a, int offset)
    {
        return qFromLittleEndian<T>(a.constData() + offset);
    }

    // Checksum over the clear header (without the checksum itself) and the sealed body.
    void checksum(const unsigned char* file, qsizetype size, unsigned char* out)
    {
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
        crypto_generichash_update(&state, file, StoreFormat::kChecksumOffset);
        crypto_generichash_update(
            &state, file + StoreFormat::kHeaderSize, static_cast<unsigned long long>(size - StoreFormat::kHeaderSize));
        crypto_generichash_final(&state, out, crypto_generichash_BYTES);
    }

    bool checksumMatches(const unsigned char* file, qsizetype size)
    {
        unsigned char sum[crypto_generichash_BYTES];
        checksum(file, size, sum);
        return sodium_memcmp(sum, file + StoreFormat::kChecksumOffset, sizeof(sum)) == 0;
    }

    // The clear header's own checksum: the header without it, key check included.
    void headerChecksum(const unsigned char* file, unsigned char* out)
    {
        crypto_generichash(out, StoreFormat::kCheckSize, file, StoreFormat::kHeaderChecksumOffset, nullptr, 0);
    }

    bool headerChecksumMatches(const unsigned char* file)
    {
        unsigned char sum[StoreFormat::kCheckSize];
        headerChecksum(file, sum);
        return sodium_memcmp(sum, file + StoreFormat::kHeaderChecksumOffset, sizeof(sum)) == 0;
    }

    // Proves the key without a pass over the body: the header hashed with the store key, under a
    // personalization of its own so that the key's use here stays apart from the seal's.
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
        return sodium_memcmp(check, file + StoreFormat::kKeyCheckOffset, sizeof(check)) == 0;
    }

    // A store without password still gets sealed, so that damage is detected the same way.
    void fixedKey(unsigned char* key)
    {
        static const char label[] = "Tavrinel record store without password";
        crypto_generichash(key, kKeySize, reinterpret_cast<const unsigned char*>(label), sizeof(label) - 1, nullptr, 0);
    }

    bool deriveKey(
        const unsigned char* salt, const StoreFormat::Header& header, QByteArrayView password, SecureBytes& key)
    {
        if (!header.hasPassword()) {
            fixedKey(key.data());
            return true;
        }
        return crypto_pwhash(key.data(), kKeySize, password.data(), static_cast<unsigned long long>(password.size()),
                   salt, header.opsLimit, static_cast<std::size_t>(header.memLimit), static_cast<int>(header.algorithm))
            == 0;
    }

    class Reader
    {
    public:
        explicit Reader(QByteArrayView data)
            : m_data(data)
        {
        }
        qsizetype remaining() const { return m_data.size() - m_pos; }
        qsizetype position() const { return m_pos; }
        template <typename T> bool read(T& value)
        {
            if (remaining() < qsizetype(sizeof(T))) {
                return false;
            }
            value = qFromLittleEndian<T>(m_data.data() + m_pos);
            m_pos += sizeof(T);
            return true;
        }
        bool read(qsizetype length, QByteArray& out)
        {
            if (length < 0 || remaining() < length) {
                return false;
            }
            if (length == 0) {
                out.clear(); // no allocation for the many empty fields
            } else {
                out = m_data.sliced(m_pos, length).toByteArray();
            }
            m_pos += length;
            return true;
        }

    private:
        QByteArrayView m_data;
        qsizetype m_pos = 0;
    };

    // A body's field list: its count, then name, type and maximum length of each field.
    bool parseFieldList(Reader& in, QVector<FieldDescription>& fields)
    {
        quint16 fieldCount = 0;
        if (!in.read(fieldCount)) {
            return false;
        }
        fields.reserve(qMin<qsizetype>(fieldCount, in.remaining() / 6));
        for (int i = 0; i < fieldCount; ++i) {
            quint8 nameLength = 0;
            quint16 type = 0;
            quint16 maxLength = 0;
            FieldDescription f;
            if (!in.read(nameLength) || !in.read(nameLength, f.name) || !in.read(type) || !in.read(maxLength)) {
                return false;
            }
            f.type = type;
            f.maxLength = maxLength;
            fields.append(f);
        }
        return StoreFormat::validFields(fields);
    }

    // The most bytes a field list of this many fields can take, record count included.
    qsizetype fieldListBound(quint16 fieldCount)
    {
        return 2 + qsizetype(fieldCount) * (1 + 255 + 2 + 2) + 4;
    }

    template <typename T> void append(QByteArray& out, T value)
    {
        char buffer[sizeof(T)];
        qToLittleEndian<T>(value, buffer);
        out.append(buffer, sizeof(T));
    }

    template <typename T> char* put(char* out, T value)
    {
        qToLittleEndian<T>(value, out);
        return out + sizeof(T);
    }

    // Clear bytes go when their last holder goes; a shared buffer is left to that holder.
    void wipeIfOwned(QByteArray& bytes)
    {
        if (!bytes.isEmpty() && bytes.isDetached()) {
            sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
        }
    }

    QByteArrayView cut(QByteArrayView value, const FieldDescription& field)
    {
        return value.size() > field.maxLength ? value.first(field.maxLength) : value;
    }
} // namespace

void PackedContents::reserve(int records, qsizetype valueBytes)
{
    const qsizetype more = std::max(0, records - recordCount());
    m_slots.reserve(qsizetype(records) * fields.size());
    LargeBuffer::advise(m_slots.data(), std::size_t(m_slots.capacity()) * sizeof(quint64));
    m_deleted.reserve(records);
    m_bytes.reserve(m_bytes.size() + valueBytes + more * recordOverhead());
    LargeBuffer::advise(m_bytes.data(), std::size_t(m_bytes.capacity()));
}

char* PackedContents::grow(qsizetype size, QByteArray& old)
{
    const qsizetype start = m_bytes.size();
    if (start + size > m_bytes.capacity() || !m_bytes.isDetached()) {
        // The values being appended may lie in the old buffer: it is kept until they are copied.
        QByteArray grown;
        grown.reserve(std::max(start + size, start + start / 2 + 4096));
        LargeBuffer::advise(grown.data(), std::size_t(grown.capacity()));
        grown.append(m_bytes);
        old = std::exchange(m_bytes, std::move(grown));
    }
    m_bytes.resize(start + size);
    return m_bytes.data() + start;
}

void PackedContents::appendBlank()
{
    QByteArray old;
    std::memset(grow(recordOverhead(), old), 0, size_t(recordOverhead()));
    wipeIfOwned(old);
    m_slots.resize(m_slots.size() + fields.size(), 0);
    m_deleted.append(0);
}

void PackedContents::append(const QByteArrayView* values, int count, bool deleted)
{
    const qsizetype fieldCount = fields.size();
    const qsizetype given = std::min<qsizetype>(fieldCount, std::max(count, 0));
    const FieldDescription* const field = fields.constData();
    qsizetype size = recordOverhead();
    for (qsizetype f = 0; f < given; ++f) {
        size += std::min<qsizetype>(values[f].size(), field[f].maxLength);
    }
    QByteArray old;
    char* p = grow(size, old);
    const char* const base = m_bytes.constData();
    const qsizetype firstSlot = m_slots.size();
    m_slots.resize(firstSlot + fieldCount); // empty values keep slot 0
    quint64* const slotOf = m_slots.data() + firstSlot;
    *p++ = deleted ? 1 : 0;
    for (qsizetype f = 0; f < given; ++f) {
        const qsizetype length = std::min<qsizetype>(values[f].size(), field[f].maxLength);
        p = put<quint16>(p, quint16(length));
        if (length > 0) {
            slotOf[f] = slot(p - base, length);
            std::memcpy(p, values[f].data(), size_t(length));
            p += length;
        }
    }
    std::memset(p, 0, size_t(2 * (fieldCount - given)));
    m_deleted.append(deleted ? 1 : 0);
    wipeIfOwned(old);
}

int PackedContents::appendInPlace(int first, int count, const RecordValues& valuesOf)
{
    if (count <= 0 || !m_bytes.isDetached()) {
        return 0;
    }
    const qsizetype fieldCount = fields.size();
    const FieldDescription* const field = fields.constData();
    std::vector<QByteArrayView> values(static_cast<size_t>(fieldCount));
    // Sized to the room there is, and cut back to what was appended: one resize, not one a record.
    const qsizetype start = m_bytes.size();
    m_bytes.resize(m_bytes.capacity());
    char* const base = m_bytes.data();
    const char* const end = base + m_bytes.size();
    char* p = base + start;
    const qsizetype firstSlot = m_slots.size();
    m_slots.resize(firstSlot + qsizetype(count) * fieldCount); // empty values keep slot 0
    quint64* slotOf = m_slots.data() + firstSlot;
    int appended = 0;
    for (; appended < count; ++appended) {
        std::fill(values.begin(), values.end(), QByteArrayView());
        valuesOf(first + appended, values.data());
        qsizetype size = recordOverhead();
        for (qsizetype f = 0; f < fieldCount; ++f) {
            size += std::min<qsizetype>(values[size_t(f)].size(), field[f].maxLength);
        }
        if (end - p < size) {
            break;
        }
        *p++ = 0;
        for (qsizetype f = 0; f < fieldCount; ++f) {
            const QByteArrayView value = values[size_t(f)];
            const qsizetype length = std::min<qsizetype>(value.size(), field[f].maxLength);
            p = put<quint16>(p, quint16(length));
            if (length > 0) {
                slotOf[f] = slot(p - base, length);
                std::memcpy(p, value.data(), size_t(length));
                p += length;
            }
        }
        slotOf += fieldCount;
    }
    m_bytes.resize(p - base);
    m_slots.resize(firstSlot + qsizetype(appended) * fieldCount);
    m_deleted.resize(m_deleted.size() + appended, 0);
    return appended;
}

void PackedContents::setValue(int record, int field, QByteArrayView value)
{
    value = cut(value, fields.at(field));
    quint64& place = m_slots[qsizetype(record) * fields.size() + field];
    const qsizetype offset = qsizetype(place >> kLengthBits);
    const qsizetype oldLength = qsizetype(place & kLengthMask);
    // Only a value of the same length keeps the records laid out as in a body.
    m_laidOut = m_laidOut && value.size() == oldLength;
    if (value.isEmpty()) {
        place = 0;
        m_deadBytes += oldLength;
    } else if (value.size() <= oldLength) {
        std::memmove(m_bytes.data() + offset, value.data(), size_t(value.size()));
        place = slot(offset, value.size());
        m_deadBytes += oldLength - value.size();
    } else {
        QByteArray old;
        char* p = grow(value.size(), old);
        std::memcpy(p, value.data(), size_t(value.size()));
        place = slot(p - m_bytes.constData(), value.size());
        m_deadBytes += oldLength;
        wipeIfOwned(old);
    }
    if (m_deadBytes > (qsizetype(1) << 20) && m_deadBytes > m_bytes.size() / 2) {
        compact();
    }
}

// Copies the records for which `keep` holds into fresh contents, laid out as in a body.
template <typename Keep> void PackedContents::rebuild(int records, Keep keep)
{
    PackedContents packed;
    packed.fields = fields;
    packed.reserve(records, m_bytes.size() - m_deadBytes);
    std::vector<QByteArrayView> values(size_t(fields.size()));
    const int n = recordCount();
    for (int r = 0; r < n; ++r) {
        if (keep(r)) {
            for (int f = 0; f < fields.size(); ++f) {
                values[size_t(f)] = value(r, f);
            }
            packed.append(values.data(), int(values.size()), isDeleted(r));
        }
    }
    wipe();
    *this = std::move(packed);
}

void PackedContents::compact()
{
    rebuild(recordCount(), [](int) { return true; });
}

void PackedContents::markAllDeleted()
{
    m_deleted.fill(1);
    // The marks in the bytes are not rewritten: the buffer may be shared with a saved state.
    m_laidOut = m_laidOut && recordCount() == 0;
}

void PackedContents::removeDeleted()
{
    const int n = recordCount();
    int kept = 0;
    for (int r = 0; r < n; ++r) {
        kept += m_deleted.at(r) == 0 ? 1 : 0;
    }
    if (kept == n) {
        return;
    }
    if (kept == 0) {
        clear();
        return;
    }
    rebuild(kept, [this](int r) { return m_deleted.at(r) == 0; });
}

void PackedContents::clear()
{
    wipe();
    m_bytes = QByteArray();
    m_slots = QVector<quint64>();
    m_deleted = QVector<quint8>();
    m_deadBytes = 0;
    m_recordsBegin = 0;
    m_laidOut = true;
}

void PackedContents::wipe()
{
    wipeIfOwned(m_bytes);
}

bool StoreFormat::sameName(const Text& a, const Text& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a.at(i);
        char y = b.at(i);
        if (x >= 'A' && x <= 'Z') {
            x = char(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = char(y - 'A' + 'a');
        }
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

QByteArray StoreFormat::encodeBody(const StoreContents& contents)
{
    qsizetype size = 2 + 4;
    for (const FieldDescription& f : contents.fields) {
        size += 1 + f.name.size() + 2 + 2;
    }
    for (const StoreRecord& r : contents.records) {
        size += 1;
        for (const Text& v : r.values) {
            size += 2 + v.size();
        }
    }
    QByteArray out;
    out.reserve(size);
    append<quint16>(out, quint16(contents.fields.size()));
    for (const FieldDescription& f : contents.fields) {
        append<quint8>(out, quint8(f.name.size()));
        out.append(f.name);
        append<quint16>(out, quint16(f.type));
        append<quint16>(out, quint16(f.maxLength));
    }
    append<quint32>(out, quint32(contents.records.size()));
    for (const StoreRecord& r : contents.records) {
        append<quint8>(out, r.deleted ? 1 : 0);
        for (const Text& v : r.values) {
            append<quint16>(out, quint16(v.size()));
            out.append(v);
        }
    }
    return out;
}

qsizetype StoreFormat::bodyHeadSize(const PackedContents& contents)
{
    qsizetype size = 2 + 4;
    for (const FieldDescription& f : contents.fields) {
        size += 1 + f.name.size() + 2 + 2;
    }
    return size;
}

qsizetype StoreFormat::bodySize(const PackedContents& contents)
{
    qsizetype size = bodyHeadSize(contents);
    if (contents.m_laidOut) {
        return size + contents.m_bytes.size() - contents.m_recordsBegin;
    }
    size += qsizetype(contents.recordCount()) * contents.recordOverhead();
    for (const quint64 slot : contents.m_slots) {
        size += qsizetype(slot & PackedContents::kLengthMask);
    }
    return size;
}

char* StoreFormat::writeBodyHead(const PackedContents& contents, int recordCount, char* p)
{
    p = put<quint16>(p, quint16(contents.fieldCount()));
    for (const FieldDescription& f : contents.fields) {
        p = put<quint8>(p, quint8(f.name.size()));
        std::memcpy(p, f.name.constData(), size_t(f.name.size()));
        p += f.name.size();
        p = put<quint16>(p, quint16(f.type));
        p = put<quint16>(p, quint16(f.maxLength));
    }
    return put<quint32>(p, quint32(recordCount));
}

void StoreFormat::writeBody(const PackedContents& contents, char* p)
{
    const int n = contents.recordCount();
    const int fieldCount = contents.fieldCount();
    p = writeBodyHead(contents, n, p);
    if (contents.m_laidOut) {
        const qsizetype size = contents.m_bytes.size() - contents.m_recordsBegin;
        if (size > 0) {
            std::memcpy(p, contents.m_bytes.constData() + contents.m_recordsBegin, size_t(size));
        }
        return;
    }
    for (int r = 0; r < n; ++r) {
        p = put<quint8>(p, contents.isDeleted(r) ? 1 : 0);
        for (int f = 0; f < fieldCount; ++f) {
            const QByteArrayView v = contents.value(r, f);
            p = put<quint16>(p, quint16(v.size()));
            if (!v.isEmpty()) {
                std::memcpy(p, v.data(), size_t(v.size()));
                p += v.size();
            }
        }
    }
}

QByteArray StoreFormat::encodeBody(const PackedContents& contents)
{
    QByteArray out(bodySize(contents), Qt::Uninitialized);
    writeBody(contents, out.data());
    return out;
}

bool StoreFormat::decodeBody(QByteArray body, PackedContents& contents)
{
    const qsizetype length = body.size();
    if (!decodeBody(std::move(body), 0, length, contents)) {
        wipeIfOwned(body);
        return false;
    }
    return true;
}

// The one parser of bodies: the contents of either kind come from here.
bool StoreFormat::decodeBody(QByteArray&& buffer, qsizetype offset, qsizetype length, PackedContents& contents)
{
    Q_ASSERT(offset >= 0 && length >= 0 && offset + length <= buffer.size());
    Reader in(QByteArrayView(buffer).sliced(offset, length));
    QVector<FieldDescription> fields;
    quint32 recordCount = 0;
    if (!parseFieldList(in, fields) || !in.read(recordCount)) {
        return false;
    }
    // Every record takes at least a mark and a length per field: refuse counts the bytes cannot hold.
    const qsizetype minRecordSize = 1 + 2 * fields.size();
    if (qsizetype(recordCount) > in.remaining() / minRecordSize) {
        return false;
    }
    QVector<quint16> maxLengths;
    maxLengths.reserve(fields.size());
    for (const FieldDescription& f : fields) {
        maxLengths.append(quint16(f.maxLength));
    }
    PackedContents decoded;
    const qsizetype slotCount = qsizetype(recordCount) * fields.size();
    decoded.m_slots.reserve(slotCount);
    LargeBuffer::advise(decoded.m_slots.data(), std::size_t(slotCount) * sizeof(quint64));
    decoded.m_slots.resize(slotCount);
    decoded.m_deleted.resize(recordCount);
    // Slots count from the start of the buffer: the values stay where they were decoded.
    const char* const begin = buffer.constData();
    const char* const end = begin + offset + length;
    const qsizetype recordsBegin = offset + in.position();
    const char* p = begin + recordsBegin;
    quint64* slot = decoded.m_slots.data();
    const quint16* const firstMax = maxLengths.constData();
    const quint16* const lastMax = firstMax + maxLengths.size();
    for (quint8& deleted : decoded.m_deleted) {
        if (p == end || quint8(*p) > 1) {
            return false;
        }
        deleted = quint8(*p++);
        for (const quint16* max = firstMax; max != lastMax; ++max) {
            if (end - p < 2) {
                return false;
            }
            const quint16 length = qFromLittleEndian<quint16>(p);
            p += 2;
            if (length > *max || end - p < length) {
                return false;
            }
            *slot++ = length == 0 ? 0 : PackedContents::slot(p - begin, length);
            p += length;
        }
    }
    if (p != end) {
        return false;
    }
    decoded.fields = std::move(fields);
    // The records stay laid out as in the body; what follows them (a seal's tag) is dropped.
    decoded.m_recordsBegin = recordsBegin;
    decoded.m_bytes = std::move(buffer);
    if (decoded.m_bytes.size() != offset + length) {
        decoded.m_bytes.truncate(offset + length); // a shared buffer would be copied even at its own size
    }
    contents = std::move(decoded);
    return true;
}

StoreContents StoreFormat::unpack(const PackedContents& packed)
{
    StoreContents contents;
    contents.fields = packed.fields;
    // Records and their values are filled in place: one allocation per value and no moves.
    contents.records.resize(packed.recordCount());
    for (int r = 0; r < packed.recordCount(); ++r) {
        StoreRecord& record = contents.records[r];
        record.deleted = packed.isDeleted(r);
        record.values.resize(packed.fieldCount());
        for (int f = 0; f < packed.fieldCount(); ++f) {
            const QByteArrayView v = packed.value(r, f);
            if (!v.isEmpty()) {
                record.values[f] = v.toByteArray();
            }
        }
    }
    return contents;
}

bool StoreFormat::decodeBody(const QByteArray& body, StoreContents& contents)
{
    PackedContents packed;
    if (!decodeBody(body, packed)) {
        return false;
    }
    contents = unpack(packed);
    return true;
}

bool StoreFormat::encode(const StoreContents& contents, QByteArrayView password, QByteArray& fileBytes)
{
    if (!sodiumReady() || !validFields(contents.fields)) {
        return false;
    }
    QByteArray body = encodeBody(contents);
    const bool ok = seal(
        body.size(), [&body](char* out) { std::memcpy(out, body.constData(), size_t(body.size())); }, password, nullptr,
        nullptr, fileBytes);
    wipeIfOwned(body);
    return ok;
}

bool StoreFormat::encode(const PackedContents& contents, QByteArrayView password, QByteArray& fileBytes)
{
    if (!sodiumReady() || !validFields(contents.fields)) {
        return false;
    }
    return seal(
        bodySize(contents), [&contents](char* out) { writeBody(contents, out); }, password, nullptr, nullptr,
        fileBytes);
}

StoreFormat::SealKey::SealKey()
    : key(kKeySize)
{
}

StoreFormat::SealKey::~SealKey()
{
    sodium_memzero(salt, sizeof salt);
}

// A fresh salt, and the cost of files written from now on.
void StoreFormat::prepareSealKey(QByteArrayView password, SealKey& sealKey)
{
    sealKey.header = Header();
    sealKey.header.version = kVersion;
    if (!password.isEmpty()) {
        sealKey.header.flags = kFlagPassword;
        sealKey.header.algorithm = crypto_pwhash_ALG_ARGON2ID13;
        sealKey.header.opsLimit = g_opsLimit;
        sealKey.header.memLimit = g_memLimit;
    }
    randombytes_buf(sealKey.salt, sizeof sealKey.salt);
}

bool StoreFormat::deriveSealKey(QByteArrayView password, SealKey& sealKey)
{
    if (!sodiumReady()) {
        return false;
    }
    prepareSealKey(password, sealKey);
    return deriveKey(sealKey.salt, sealKey.header, password, sealKey.key);
}

bool StoreFormat::write(
    const PackedContents& contents, QByteArrayView password, const SealKey* sealKey, const Sink& sink)
{
    if (!sodiumReady() || !validFields(contents.fields)) {
        return false;
    }
    QByteArray sealed;
    return seal(
        bodySize(contents), [&contents](char* out) { writeBody(contents, out); }, password, sealKey, &sink, sealed);
}

// The body is laid out in the file's own buffer and sealed where it lies: no second copy of it exists.
// Without a key made ahead, the key is derived while the body is laid out.
bool StoreFormat::seal(qsizetype bodySize, const std::function<void(char*)>& writeBody, QByteArrayView password,
    const SealKey* ready, const Sink* sink, QByteArray& fileBytes)
{
    const qsizetype sealedLength = bodySize + kSealOverhead;
    QByteArray file = LargeBuffer::uninitialized(kHeaderSize + sealedLength);
    unsigned char* const raw = bytes(file);
    SealKey fresh;
    if (!ready) {
        prepareSealKey(password, fresh);
    }
    const SealKey& sealKey = ready ? *ready : fresh;
    bool ok = true;
    if (ready) {
        writeBody(file.data() + kHeaderSize);
    } else {
        std::future<bool> derived = beside([&] { return deriveKey(fresh.salt, fresh.header, password, fresh.key); });
        writeBody(file.data() + kHeaderSize);
        ok = derived.get();
    }
    if (ok) {
        const unsigned char* const key = sealKey.key.data();
        writeHeader(raw, sealKey, bodySize);
        if (sink) {
            ok = sealInParts(raw, bodySize, key, *sink);
        } else {
            BodySeal::seal(raw + kHeaderSize, std::size_t(bodySize), raw, kSealedHeaderSize, raw + kNonceOffset, key);
        }
    }
    if (!ok) {
        sodium_memzero(raw, static_cast<std::size_t>(file.size()));
        return false;
    }
    fileBytes = std::move(file);
    return true;
}

void StoreFormat::writeHeader(unsigned char* raw, const SealKey& sealKey, qsizetype bodySize)
{
    const Header& header = sealKey.header;
    std::memset(raw, 0, kHeaderSize);
    std::memcpy(raw, kMagic, 8);
    qToLittleEndian<quint16>(header.version, raw + kVersionOffset);
    qToLittleEndian<quint16>(header.flags, raw + kFlagsOffset);
    qToLittleEndian<quint32>(header.algorithm, raw + kAlgorithmOffset);
    qToLittleEndian<quint64>(header.opsLimit, raw + kOpsLimitOffset);
    qToLittleEndian<quint64>(header.memLimit, raw + kMemLimitOffset);
    std::memcpy(raw + kSaltOffset, sealKey.salt, sizeof sealKey.salt);
    randombytes_buf(raw + kNonceOffset, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    qToLittleEndian<quint64>(quint64(bodySize + kSealOverhead), raw + kBodyLengthOffset);
    keyCheck(raw, sealKey.key.data(), raw + kKeyCheckOffset);
    headerChecksum(raw, raw + kHeaderChecksumOffset);
}

// While a part is encrypted, the part before it is authenticated and handed to the sink on the other
// core, so that the disk starts on the file before the last part is sealed.
bool StoreFormat::sealInParts(unsigned char* file, qsizetype bodySize, const unsigned char* key, const Sink& sink)
{
    unsigned char* const body = file + kHeaderSize;
    BodySeal::PartSealer sealer(file, kSealedHeaderSize, file + kNonceOffset, key);
    std::future<bool> handed = beside([&sink, file] { return sink(reinterpret_cast<const char*>(file), kHeaderSize); });
    bool ok = true;
    for (qsizetype offset = 0; ok && offset < bodySize; offset += kPartBytes) {
        unsigned char* const part = body + offset;
        const qsizetype length = std::min(kPartBytes, bodySize - offset);
        sealer.encrypt(part, std::size_t(offset), std::size_t(length));
        ok = handed.get();
        if (ok) {
            handed = beside([&sealer, &sink, part, length] {
                sealer.authenticate(part, std::size_t(length));
                return sink(reinterpret_cast<const char*>(part), length);
            });
        }
    }
    if (ok && handed.get()) {
        sealer.finish(body + bodySize);
        return sink(reinterpret_cast<const char*>(body + bodySize), kSealOverhead);
    }
    return false;
}

StoreError StoreFormat::readHeader(QByteArrayView head, qsizetype fileSize, Header& header)
{
    Q_ASSERT(head.size() <= fileSize && (head.size() == fileSize || head.size() >= kHeaderSize));
    if (!sodiumReady()) {
        return StoreError::Damaged;
    }
    const char* const raw = head.data();
    if (head.size() < kVersionOffset + 2 || std::memcmp(raw, kMagic, 8) != 0) {
        return StoreError::Damaged;
    }
    header.version = qFromLittleEndian<quint16>(raw + kVersionOffset);
    if (header.version < kFirstVersion || header.version > kVersion) {
        return StoreError::UnsupportedVersion;
    }
    if (head.size() < kHeaderSize) {
        return StoreError::Damaged;
    }
    header.flags = qFromLittleEndian<quint16>(raw + kFlagsOffset);
    header.algorithm = qFromLittleEndian<quint32>(raw + kAlgorithmOffset);
    header.opsLimit = qFromLittleEndian<quint64>(raw + kOpsLimitOffset);
    header.memLimit = qFromLittleEndian<quint64>(raw + kMemLimitOffset);
    header.bodyLength = qFromLittleEndian<quint64>(raw + kBodyLengthOffset);
    if (header.bodyLength != quint64(fileSize - kHeaderSize) || header.bodyLength < quint64(kSealOverhead)) {
        return StoreError::Damaged;
    }
    return StoreError::None;
}

StoreError StoreFormat::checkCosts(const Header& header)
{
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

StoreError StoreFormat::parseHeader(const QByteArray& fileBytes, Header& header)
{
    const StoreError error = readHeader(fileBytes, fileBytes.size(), header);
    if (error != StoreError::None) {
        return error;
    }
    const bool intact = header.version == kFirstVersion ? checksumMatches(bytes(fileBytes), fileBytes.size())
                                                        : headerChecksumMatches(bytes(fileBytes));
    return intact ? checkCosts(header) : StoreError::Damaged;
}

StoreError StoreFormat::unlock(QByteArray& fileBytes, QByteArrayView password, Header& header, SecureBytes& key)
{
    const StoreError headerError = readHeader(fileBytes, fileBytes.size(), header);
    if (headerError != StoreError::None) {
        return headerError;
    }
    fileBytes.detach(); // before another thread reads it
    return header.version == kFirstVersion ? openFirstVersion(header, fileBytes, password, key)
                                           : openCurrentVersion(header, bytes(fileBytes), password, key);
}

// A version 1 file with an intact checksum and a refused seal has a wrong key, unless it has no
// password. A later file's key was proven by its key check.
StoreError StoreFormat::refusedSeal(const Header& header)
{
    return header.version == kFirstVersion && header.hasPassword() ? StoreError::WrongPassword : StoreError::Damaged;
}

StoreError StoreFormat::open(QByteArray& fileBytes, QByteArrayView password, qsizetype& bodyLength)
{
    Header header;
    SecureBytes key(kKeySize);
    if (const StoreError error = unlock(fileBytes, password, header, key); error != StoreError::None) {
        return error;
    }
    // Opened where it lies. The seal is checked before a byte is decrypted: a refused file yields no clear byte.
    unsigned char* const raw = bytes(fileBytes);
    const qsizetype sealedLength = fileBytes.size() - kHeaderSize;
    if (!BodySeal::open(
            raw + kHeaderSize, std::size_t(sealedLength), raw, kSealedHeaderSize, raw + kNonceOffset, key.data())) {
        return refusedSeal(header);
    }
    bodyLength = sealedLength - kSealOverhead;
    return StoreError::None;
}

StoreError StoreFormat::readRecords(
    QByteArray& fileBytes, QByteArrayView password, const RecordsBegin& begin, const RecordVisitor& visit)
{
    // The seal is checked before a byte is decrypted: a refused file yields no clear byte.
    Unlocked unlocked;
    if (const StoreError error = unlockSealed(fileBytes, password, unlocked); error != StoreError::None) {
        return error;
    }
    unsigned char* const raw = bytes(fileBytes);
    unsigned char* const body = raw + kHeaderSize;
    const qsizetype bodyLength = fileBytes.size() - kHeaderSize - kSealOverhead;
    StoreError error = StoreError::Damaged;
    {
        BodySeal::PartOpener opener(body, std::size_t(bodyLength), raw + kNonceOffset, unlocked.key.data());
        const char* const begin0 = reinterpret_cast<const char*>(body);
        const char* const end = begin0 + bodyLength;
        const char* clear = begin0;
        // Every read goes through here: bytes past those decrypted are waited for.
        const auto need = [&](const char* p, qsizetype n) {
            if (end - p < n) {
                return false;
            }
            if (clear - p < n) {
                clear = begin0 + opener.waitFor(std::size_t(p + n - begin0) + (std::size_t(64) << 10));
            }
            return true;
        };
        QVector<FieldDescription> fields;
        quint32 recordCount = 0;
        const char* p = begin0;
        if (need(p, 2)) {
            const qsizetype listBound = std::min(bodyLength, fieldListBound(qFromLittleEndian<quint16>(p)));
            need(p, listBound);
            Reader in(QByteArrayView(p, listBound));
            if (parseFieldList(in, fields) && in.read(recordCount)) {
                p += in.position();
                // Every record takes at least a mark and a length per field.
                const qsizetype minRecordSize = 1 + 2 * fields.size();
                if (qsizetype(recordCount) <= (end - p) / minRecordSize) {
                    error = StoreError::None;
                }
            }
        }
        if (error == StoreError::None) {
            begin(fields, int(recordCount));
            const int fieldCount = int(fields.size());
            std::vector<QByteArrayView> values(static_cast<size_t>(fieldCount));
            for (quint32 r = 0; error == StoreError::None && r < recordCount; ++r) {
                if (!need(p, 1) || quint8(*p) > 1) {
                    error = StoreError::Damaged;
                    break;
                }
                ++p;
                for (int f = 0; f < fieldCount; ++f) {
                    if (!need(p, 2)) {
                        error = StoreError::Damaged;
                        break;
                    }
                    const quint16 length = qFromLittleEndian<quint16>(p);
                    p += 2;
                    if (length > fields.at(f).maxLength || !need(p, length)) {
                        error = StoreError::Damaged;
                        break;
                    }
                    const void* const zero = length == 0 ? nullptr : std::memchr(p, 0, length);
                    values[size_t(f)] = QByteArrayView(p, zero ? static_cast<const char*>(zero) - p : length);
                    p += length;
                }
                if (error == StoreError::None) {
                    visit(values.data(), fieldCount);
                }
            }
            if (error == StoreError::None && p != end) {
                error = StoreError::Damaged;
            }
        }
    }
    sodium_memzero(body, std::size_t(bodyLength));
    return error;
}

StoreFormat::Unlocked::Unlocked()
    : key(kKeySize)
{
}

StoreError StoreFormat::decodeFields(QByteArray&& fileBytes, QByteArrayView password, PackedContents& contents)
{
    Unlocked unlocked;
    if (const StoreError error = unlockSealed(fileBytes, password, unlocked); error != StoreError::None) {
        return error;
    }
    bool whole = false;
    return readFieldList(fileBytes, unlocked, contents, whole);
}

StoreError StoreFormat::unlockSealed(QByteArray& fileBytes, QByteArrayView password, Unlocked& unlocked)
{
    const StoreError error = unlock(fileBytes, password, unlocked.header, unlocked.key);
    return error != StoreError::None ? error : checkSeal(fileBytes, unlocked);
}

StoreError StoreFormat::unlockHead(
    QByteArrayView head, qsizetype fileSize, QByteArrayView password, Unlocked& unlocked, bool& whole)
{
    whole = false;
    if (const StoreError error = readHeader(head, fileSize, unlocked.header); error != StoreError::None) {
        return error;
    }
    if (unlocked.header.version == kFirstVersion) {
        whole = true;
        return StoreError::None;
    }
    return openCurrentVersion(
        unlocked.header, reinterpret_cast<const unsigned char*>(head.data()), password, unlocked.key);
}

StoreError StoreFormat::checkSeal(QByteArrayView fileBytes, const Unlocked& unlocked)
{
    const auto* const raw = reinterpret_cast<const unsigned char*>(fileBytes.data());
    const qsizetype sealedLength = fileBytes.size() - kHeaderSize;
    if (sealedLength != qsizetype(unlocked.header.bodyLength)
        || !BodySeal::verify(raw + kHeaderSize, std::size_t(sealedLength), raw, kSealedHeaderSize, raw + kNonceOffset,
            unlocked.key.data())) {
        return refusedSeal(unlocked.header);
    }
    return StoreError::None;
}

// The field list is decrypted into a buffer of its own, so that the file's bytes stay as sealed while
// their seal is being checked: its count first, then as many bytes as that many fields can take.
StoreError StoreFormat::readFieldList(
    QByteArrayView fileBytes, const Unlocked& unlocked, PackedContents& contents, bool& whole)
{
    whole = false;
    const auto* const raw = reinterpret_cast<const unsigned char*>(fileBytes.data());
    const unsigned char* const nonce = raw + kNonceOffset;
    const qsizetype bodyLength = qsizetype(unlocked.header.bodyLength) - kSealOverhead;
    const qsizetype available = std::min(bodyLength, fileBytes.size() - kHeaderSize);
    const qsizetype counted = std::min<qsizetype>(available, 2);
    unsigned char count[2] = {};
    std::memcpy(count, raw + kHeaderSize, std::size_t(counted));
    BodySeal::apply(count, 0, std::size_t(counted), nonce, unlocked.key.data());
    const qsizetype needed
        = counted < 2 ? counted : std::min(bodyLength, fieldListBound(qFromLittleEndian<quint16>(count)));
    if (needed > available) {
        whole = true;
        return StoreError::None;
    }
    SecureBytes list(std::size_t(std::max<qsizetype>(needed, 1)));
    std::memcpy(list.data(), raw + kHeaderSize, std::size_t(needed));
    BodySeal::apply(list.data(), 0, std::size_t(needed), nonce, unlocked.key.data());
    Reader in(QByteArrayView(list.chars(), needed));
    PackedContents decoded;
    if (!parseFieldList(in, decoded.fields)) {
        return StoreError::Damaged;
    }
    contents = std::move(decoded);
    return StoreError::None;
}

// The header's checks and the key. Costs, flags and the password's presence are checked before any
// derivation, so that a file asking too much, or a damaged one, costs none.
StoreError StoreFormat::openCurrentVersion(
    const Header& header, const unsigned char* raw, QByteArrayView password, SecureBytes& key)
{
    if (!headerChecksumMatches(raw)) {
        return StoreError::Damaged;
    }
    if (const StoreError costError = checkCosts(header); costError != StoreError::None) {
        return costError;
    }
    if (header.hasPassword() == password.isEmpty()) {
        return StoreError::WrongPassword;
    }
    if (!deriveKey(raw + kSaltOffset, header, password, key)) {
        return StoreError::UnsupportedVersion;
    }
    if (!keyCheckMatches(raw, key.data())) {
        return header.hasPassword() ? StoreError::WrongPassword : StoreError::Damaged;
    }
    return StoreError::None;
}

StoreError StoreFormat::openFirstVersion(
    const Header& header, QByteArray& fileBytes, QByteArrayView password, SecureBytes& key)
{
    const unsigned char* const raw = bytes(fileBytes);
    const qsizetype size = fileBytes.size();
    const StoreError costError = checkCosts(header);
    bool derived = false;
    // A file that asks for no more work than ours is checked while its key is derived. Any other file
    // is checked first, so that a damaged one costs no derivation; the outcome is the same either way.
    if (costError == StoreError::None && header.hasPassword() && !password.isEmpty() && header.opsLimit <= g_opsLimit
        && header.memLimit <= g_memLimit) {
        std::future<bool> derivation = beside([&] { return deriveKey(raw + kSaltOffset, header, password, key); });
        const bool intact = checksumMatches(raw, size);
        derived = derivation.get();
        if (!intact) {
            return StoreError::Damaged;
        }
    } else {
        if (!checksumMatches(raw, size)) {
            return StoreError::Damaged;
        }
        if (costError != StoreError::None) {
            return costError;
        }
        // A store without password opens only with an empty one, and the other way round.
        if (header.hasPassword() == password.isEmpty()) {
            return StoreError::WrongPassword;
        }
        derived = deriveKey(raw + kSaltOffset, header, password, key);
    }
    return derived ? StoreError::None : StoreError::UnsupportedVersion;
}

StoreError StoreFormat::decode(const QByteArray& fileBytes, QByteArrayView password, StoreContents& contents)
{
    PackedContents packed;
    const StoreError error = decode(QByteArray(fileBytes), password, packed);
    if (error == StoreError::None) {
        contents = unpack(packed);
    }
    packed.wipe();
    return error;
}

StoreError StoreFormat::decode(const QByteArray& fileBytes, QByteArrayView password, PackedContents& contents)
{
    return decode(QByteArray(fileBytes), password, contents);
}

StoreError StoreFormat::decode(QByteArray&& fileBytes, QByteArrayView password, PackedContents& contents)
{
    qsizetype bodyLength = 0;
    const StoreError error = open(fileBytes, password, bodyLength);
    if (error != StoreError::None) {
        return error;
    }
    // The file's buffer becomes the values' buffer; a refused body stays here, to be wiped. A second
    // holder of the buffer would make dropping the tag copy every clear byte, and leave one copy unwiped.
    if (!decodeBody(std::move(fileBytes), kHeaderSize, bodyLength, contents)) {
        wipeIfOwned(fileBytes);
        return StoreError::Damaged;
    }
    return StoreError::None;
}
