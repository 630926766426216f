/*
 * Converts whole StoreContents to and from sealed file bytes. encode sums the value sizes, feeds
 * each record to a BodyWriter and seals it. decode derives or takes the key, opens a private copy
 * of the file, reads the body into a temporary, and wipes the copy afterwards.
 */
#include "store/StoreFormat.h"

#include <sodium.h>

// Whole stores as StoreContents, for the record-store API and the tests.

namespace
{
    QByteArrayView cut(QByteArrayView value, const FieldDescription& field)
    {
        // The length is in bytes, so a double-byte character can be split.
        return value.size() > field.maxLength ? value.first(field.maxLength) : value;
    }
} // namespace

bool StoreFormat::encode(const StoreContents& contents, const Key& key, QByteArray& file)
{
    if (!validFields(contents.fields)) {
        return false;
    }
    // The full, uncut size of every value is summed, including values beyond the field count.
    qsizetype valueBytes = 0;
    for (const StoreRecord& r : contents.records) {
        for (const Text& v : r.values) {
            valueBytes += v.size();
        }
    }
    BodyWriter writer(contents.fields, quint32(contents.records.size()), valueBytes);
    QVector<QByteArrayView> values(contents.fields.size());
    for (const StoreRecord& r : contents.records) {
        for (qsizetype f = 0; f < values.size(); ++f) {
            // A record with fewer values than fields gets empty values for the rest. Values beyond
            // the field count are dropped.
            values[f] = f < r.values.size() ? cut(r.values.at(f), contents.fields.at(f)) : QByteArrayView();
        }
        writer.appendRecord(values.constData(), r.deleted);
    }
    return writer.seal(key, file);
}

bool StoreFormat::encode(const StoreContents& contents, QByteArrayView password, QByteArray& file)
{
    Key key;
    // encode is never reached when the key cannot be made.
    return makeKey(password, key) && encode(contents, key, file);
}

bool StoreFormat::decodeBody(QByteArrayView body, StoreContents& contents)
{
    BodyReader reader;
    if (!reader.begin(body)) {
        return false;
    }
    StoreContents decoded;
    decoded.fields = reader.fields();
    decoded.records.reserve(reader.recordCount());
    QVector<QByteArrayView> values(decoded.fields.size());
    for (quint32 i = 0; i < reader.recordCount(); ++i) {
        StoreRecord record;
        if (!reader.next(values.data(), record.deleted)) {
            return false;
        }
        record.values.reserve(values.size());
        for (const QByteArrayView v : values) {
            record.values.append(v.toByteArray());
        }
        decoded.records.append(std::move(record));
    }
    // Bytes left after the announced records mean damage.
    if (!reader.atEnd()) {
        return false;
    }
    // `contents` is replaced only on full success and stays as it was on any failure.
    contents = std::move(decoded);
    return true;
}

StoreError StoreFormat::decode(const QByteArray& file, const Key& key, StoreContents& contents)
{
    QByteArray bytes = file;
    bytes.detach(); // opened in place, and wiped after
    QByteArrayView body;
    StoreError error = open(bytes, key, body);
    if (error == StoreError::None && !decodeBody(body, contents)) {
        error = StoreError::Damaged;
    }
    // The decrypted copy is wiped whether or not the open succeeded.
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return error;
}

StoreError StoreFormat::decode(const QByteArray& file, QByteArrayView password, StoreContents& contents)
{
    Key key;
    const StoreError error = keyOf(file, password, key);
    return error != StoreError::None ? error : decode(file, key, contents);
}
