#pragma once

#include "store/StoreFormat.h"

#include <QByteArray>

#include <condition_variable>
#include <future>
#include <mutex>

// Writes a store file while its records are still being appended, so that sealing and writing run on
// another core beside the appending: each part of the body is sealed and handed to the sink as soon as
// the records that fill it are in. The file is the one StoreFormat::write makes of the same contents
// with the same key.
//
// For contents without records that will get exactly the records announced, each appended in place
// behind the last: any other change, or an append that moves the buffer, must be preceded by
// destroying the write (which abandons it and waits for the other core).
class SealAhead
{
public:
    // Whether the contents can take that many records, of that many bytes of values, in place.
    static bool canStart(const PackedContents& contents, int records, qsizetype valueBytes);
    SealAhead(const PackedContents& contents, int records, qsizetype valueBytes, const StoreFormat::SealKey& key,
        StoreFormat::Sink sink);
    ~SealAhead();
    SealAhead(const SealAhead&) = delete;
    SealAhead& operator=(const SealAhead&) = delete;

    // The records appended since the last call are final, and may be sealed.
    void follow(const PackedContents& contents);
    // Seals and hands over the rest, once the contents hold exactly the records announced. False when
    // they do not (nothing more is handed over), or when the sink refused a part: failed() tells.
    bool finish(const PackedContents& contents);
    bool failed() const { return m_failed; }

private:
    bool sealParts();
    void publish(qsizetype available, bool finished, bool abandoned);

    const char* const m_records; // where the records are appended, in place
    const qsizetype m_recordBytes; // their bytes once all are in
    const int m_recordCount;
    const qsizetype m_bodySize;
    QByteArray m_head; // the file's clear header and the body's field list and record count
    const unsigned char* const m_key;
    StoreFormat::Sink m_sink;
    qsizetype m_nextPart; // laid-out bytes that complete the next part

    std::mutex m_mutex;
    std::condition_variable m_changed;
    qsizetype m_available = 0; // record bytes that may be sealed
    bool m_finished = false;
    bool m_abandoned = false;
    bool m_failed = false;
    std::future<bool> m_sealing;
};
