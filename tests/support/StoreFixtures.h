// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/StoreFile.h"
#include "store/StoreFormat.h"
#include "support/Bytes.h"

#include <QList>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <sodium.h>

// Small stores of one field "a" (20 bytes) and damaged bytes, shared by the store tests.
namespace StoreFixtures
{
    inline const QVector<FieldDescription>& oneField()
    {
        static const QVector<FieldDescription> fields { { "a", 10, 20 } };
        return fields;
    }

    // Replaces the store's records with one record per value.
    inline StoreError saveValues(StoreFile& store, const QList<Text>& values, bool overwrite = false)
    {
        StoreFormat::BodyWriter writer(oneField(), quint32(values.size()), 20 * values.size());
        for (const Text& v : values) {
            const QByteArrayView view(v);
            writer.appendRecord(&view);
        }
        return store.save(writer, overwrite);
    }

    // The store's values (or an earlier version's) in order; empty when it does not open.
    inline QList<Text> loadValues(StoreFile& store, StoreError* error = nullptr, int version = 0)
    {
        QByteArray file;
        QByteArrayView body;
        QList<Text> values;
        StoreError result = store.load(file, body, version);
        if (result == StoreError::None
            && !StoreFormat::readBody(
                body, 1, [](int) {}, [&values](const QByteArrayView* v) { values.append(v->toByteArray()); })) {
            result = StoreError::Damaged;
        }
        if (error) {
            *error = result;
        }
        return values;
    }

    inline SecureBytes secret(const QByteArray& password)
    {
        return SecureBytes::fromByteArray(password);
    }

    // Makes a version 3 file's clear checksum right again after a change, so that the change reaches the
    // checks behind it.
    inline void reseal(QByteArray& file, int headerSize = 128)
    {
        auto* p = reinterpret_cast<unsigned char*>(file.data());
        crypto_generichash(p + headerSize - 16, 16, p, quint64(headerSize - 16), nullptr, 0);
    }

    // The same store as a file of version 2, as written before stores were bound to their owner: its
    // body sealed again without the owner, under the same key.
    inline QByteArray toVersion2(const QByteArray& v3, QByteArrayView password, QByteArrayView owner)
    {
        StoreFormat::Key key;
        QByteArray file = v3;
        QByteArrayView body;
        if (StoreFormat::keyOf(file, password, key) != StoreError::None
            || StoreFormat::open(file, key, owner, body) != StoreError::None) {
            return {};
        }
        QByteArray v2 = file.first(112) + body.toByteArray() + QByteArray(16, '\0');
        auto* p = reinterpret_cast<unsigned char*>(v2.data());
        p[8] = 2;
        qToLittleEndian<quint64>(quint64(v2.size() - 112), p + 72);
        crypto_generichash_blake2b_salt_personal(p + 80, 16, p, 80, key.key.data(), key.key.size(), nullptr,
            reinterpret_cast<const unsigned char*>("TavrinelKeyCheck"));
        crypto_generichash(p + 96, 16, p, 96, nullptr, 0);
        crypto_aead_xchacha20poly1305_ietf_encrypt(
            p + 112, nullptr, p + 112, quint64(body.size()), p, 80, nullptr, p + 48, key.key.data());
        return v2;
    }

    // One random change: a byte replaced, the bytes cut, or a byte inserted.
    inline void mutateOnce(QByteArray& bytes, QRandomGenerator& random)
    {
        const int at = random.bounded(int(bytes.size()));
        switch (random.bounded(3)) {
        case 0:
            bytes[at] = char(random.bounded(256));
            break;
        case 1:
            bytes.truncate(at);
            break;
        default:
            bytes.insert(at, char(random.bounded(256)));
            break;
        }
    }
} // namespace StoreFixtures
