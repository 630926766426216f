/*
 * Lets a store file be sealed and written on another core while its records are still being
 * appended. The constructor builds the clear header and body head and starts sealParts through
 * beside. The appending side calls follow after its appends, then finish once, which hands the
 * sealing thread the final length or abandons it and collects its result. m_available, m_finished
 * and m_abandoned are shared between the two threads under m_mutex, and m_changed wakes the
 * sealing thread whenever publish sets them.
 */
#include "store/SealAhead.h"

#include "store/BodySeal.h"
#include "threads/Beside.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <memory>

bool SealAhead::canStart(const PackedContents& contents, int records, qsizetype valueBytes)
{
    // Every announced record must fit in the spare capacity of an unshared buffer, so appends
    // never reallocate and m_records stays valid. For example, with a record overhead of 4 bytes,
    // 10 records with 100 value bytes need at least 140 spare bytes.
    return records > 0 && contents.recordCount() == 0 && contents.m_laidOut
        && contents.m_bytes.size() == contents.m_recordsBegin && contents.m_bytes.isDetached()
        && contents.m_bytes.capacity() - contents.m_bytes.size()
        >= qsizetype(records) * contents.recordOverhead() + valueBytes;
}

SealAhead::SealAhead(const PackedContents& contents, int records, qsizetype valueBytes, const StoreFormat::SealKey& key,
    StoreFormat::Sink sink)
    : m_records(contents.m_bytes.constData() + contents.m_bytes.size())
    , m_recordBytes(qsizetype(records) * contents.recordOverhead() + valueBytes)
    , m_recordCount(records)
    , m_bodySize(StoreFormat::bodyHeadSize(contents) + m_recordBytes)
    , m_key(key.key.data())
    , m_sink(std::move(sink))
{
    Q_ASSERT(canStart(contents, records, valueBytes));
    const qsizetype headBytes = StoreFormat::bodyHeadSize(contents);
    m_head = QByteArray(StoreFormat::kHeaderSize + headBytes, Qt::Uninitialized);
    StoreFormat::writeHeader(reinterpret_cast<unsigned char*>(m_head.data()), key, m_bodySize);
    StoreFormat::writeBodyHead(contents, records, m_head.data() + StoreFormat::kHeaderSize);
    // The first part also holds the body head. Its records are complete once kPartBytes minus
    // headBytes record bytes are laid out. m_nextPart counts record bytes from m_records.
    m_nextPart = StoreFormat::kPartBytes - headBytes;
    m_sealing = beside([this] { return sealParts(); });
}

SealAhead::~SealAhead()
{
    // After finish, get() has made the future invalid. Otherwise the sealing thread may still read
    // m_records and m_head and call the sink, so it is abandoned and awaited before the members
    // go.
    if (m_sealing.valid()) {
        publish(m_available, false, true);
        m_sealing.wait();
    }
    sodium_memzero(m_head.data(), std::size_t(m_head.size()));
}

void SealAhead::follow(const PackedContents& contents)
{
    // Record bytes appended so far. It is measured from the pointer taken at construction, which
    // stays correct only while the buffer has not moved.
    const qsizetype laidOut = contents.m_bytes.constData() + contents.m_bytes.size() - m_records;
    if (laidOut >= m_nextPart) {
        // A long append can cross several part boundaries. One publish covers them all, and
        // appends that complete no part wake nothing.
        while (m_nextPart <= laidOut) {
            m_nextPart += StoreFormat::kPartBytes;
        }
        publish(laidOut, false, false);
    }
}

bool SealAhead::finish(const PackedContents& contents)
{
    // The count, the layout, the buffer's address and the exact byte size must all match the
    // announcement. Otherwise the contents are abandoned and the thread stops without sealing the
    // last part.
    const bool asAnnounced = contents.recordCount() == m_recordCount && contents.m_laidOut
        && contents.m_bytes.constData() + contents.m_recordsBegin == m_records
        && contents.m_bytes.size() - contents.m_recordsBegin == m_recordBytes;
    publish(asAnnounced ? m_recordBytes : m_available, asAnnounced, !asAnnounced);
    const bool sealed = m_sealing.get();
    // A sink refusal is reported as failed(). A mismatch with the announcement is not.
    m_failed = asAnnounced && !sealed;
    return asAnnounced && sealed;
}

void SealAhead::publish(qsizetype available, bool finished, bool abandoned)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_available = available;
        m_finished = finished;
        m_abandoned = abandoned;
    }
    m_changed.notify_one();
}

// On the other core: the header, then each part once its records are in, then the tag. The last part
// waits for finish(), so that nothing is sealed past what the contents turn out to hold.
bool SealAhead::sealParts()
{
    const auto* const head = reinterpret_cast<const unsigned char*>(m_head.constData());
    const qsizetype headBytes = m_head.size() - StoreFormat::kHeaderSize;
    BodySeal::PartSealer sealer(head, StoreFormat::kSealedHeaderSize, head + StoreFormat::kNonceOffset, m_key);
    if (!m_sink(m_head.constData(), StoreFormat::kHeaderSize)) {
        return false;
    }
    const qsizetype partBytes = std::min(StoreFormat::kPartBytes, m_bodySize);
    const std::unique_ptr<unsigned char[]> part(new unsigned char[std::size_t(partBytes)]);
    bool ok = true;
    for (qsizetype offset = 0; ok && offset < m_bodySize; offset += StoreFormat::kPartBytes) {
        const qsizetype length = std::min(StoreFormat::kPartBytes, m_bodySize - offset);
        // Record bytes this part reaches. With headBytes 40, the first full part needs kPartBytes
        // - 40, the same value follow first waits for.
        const qsizetype needed = offset + length - headBytes;
        const bool last = offset + length == m_bodySize;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Only the last part also waits for finish. An abandon wakes every wait.
            m_changed.wait(lock, [&] { return m_abandoned || (m_available >= needed && (!last || m_finished)); });
            if (m_abandoned) {
                ok = false;
                break;
            }
        }
        if (offset < headBytes) {
            // The field list and the first records, brought together to be encrypted in place.
            const qsizetype n = std::min(headBytes, length);
            std::memcpy(part.get(), head + StoreFormat::kHeaderSize, std::size_t(n));
            std::memcpy(part.get() + n, m_records, std::size_t(length - n));
            sealer.encrypt(part.get(), std::size_t(offset), std::size_t(length));
        } else {
            const auto* const records = reinterpret_cast<const unsigned char*>(m_records);
            // Later parts are encrypted straight from the records into the part buffer, with no
            // copy of the clear text.
            sealer.encrypt(part.get(), records + (offset - headBytes), std::size_t(offset), std::size_t(length));
        }
        sealer.authenticate(part.get(), std::size_t(length));
        ok = m_sink(reinterpret_cast<const char*>(part.get()), length);
    }
    // The buffer may still hold clear text from the first part.
    sodium_memzero(part.get(), std::size_t(partBytes));
    if (!ok) {
        return false;
    }
    unsigned char tag[BodySeal::kTagSize];
    // The tag goes to the sink only after every part has been accepted.
    sealer.finish(tag);
    return m_sink(reinterpret_cast<const char*>(tag), qsizetype(sizeof tag));
}
