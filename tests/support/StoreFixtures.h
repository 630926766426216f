#pragma once

#include "store/FieldDescription.h"
#include "store/RecordStore.h"
#include "store/StoreFormat.h"
#include "support/Bytes.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <sodium.h>

#include <cstring>

// Small stores and damaged bytes shared by the store tests.
namespace StoreFixtures
{
    inline FieldDescription field(const Text& name, int maxLength = 20, int type = 10)
    {
        FieldDescription f;
        f.name = name;
        f.type = type;
        f.maxLength = maxLength;
        return f;
    }

    // A store with fields "a" and "b" (20 bytes each) holding one record per value of "a", closed again.
    inline void makeStore(
        RecordStore& store, const QString& file, const QList<Text>& values, const QByteArray& password = {})
    {
        QVERIFY(store.createStore(file, { field("a"), field("b") }));
        QVERIFY(store.openStore(file, QByteArray()));
        QVERIFY(store.beginTransaction());
        for (const Text& v : values) {
            QVERIFY(store.addBlankRecord());
            QVERIFY(store.writeField("a", v));
        }
        QVERIFY(store.setStorePassword(password));
        QVERIFY(store.commitTransaction());
        store.closeStore();
    }

    // Makes a file's clear checks right again after a change, as the version in its header computes
    // them, so that the change reaches the checks behind them.
    inline void reseal(QByteArray& file)
    {
        auto* p = reinterpret_cast<unsigned char*>(file.data());
        if (qFromLittleEndian<quint16>(p + StoreFormat::kVersionOffset) == StoreFormat::kFirstVersion) {
            crypto_generichash_state state;
            crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
            crypto_generichash_update(&state, p, StoreFormat::kChecksumOffset);
            crypto_generichash_update(&state, p + StoreFormat::kHeaderSize, file.size() - StoreFormat::kHeaderSize);
            crypto_generichash_final(&state, p + StoreFormat::kChecksumOffset, crypto_generichash_BYTES);
        } else {
            crypto_generichash(p + StoreFormat::kHeaderChecksumOffset, StoreFormat::kCheckSize, p,
                StoreFormat::kHeaderChecksumOffset, nullptr, 0);
        }
    }

    // The same store as a version 1 file, written as that version did: the header up to byte 80 as
    // now, then a BLAKE2b-256 of those 80 bytes followed by the sealed body.
    inline QByteArray firstVersionFile(const QByteArray& file, const QByteArray& password)
    {
        StoreContents contents;
        if (StoreFormat::decode(file, password, contents) != StoreError::None) {
            qWarning("firstVersionFile: the file does not open");
            return {};
        }
        const QByteArray body = StoreFormat::encodeBody(contents);
        QByteArray out = file.first(StoreFormat::kHeaderSize);
        out.resize(StoreFormat::kHeaderSize + body.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
        auto* p = reinterpret_cast<unsigned char*>(out.data());
        qToLittleEndian<quint16>(StoreFormat::kFirstVersion, p + StoreFormat::kVersionOffset);
        std::memset(p + StoreFormat::kChecksumOffset, 0, StoreFormat::kHeaderSize - StoreFormat::kChecksumOffset);
        unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
        if (password.isEmpty()) {
            static const char label[] = "Tavrinel record store without password";
            crypto_generichash(
                key, sizeof key, reinterpret_cast<const unsigned char*>(label), sizeof(label) - 1, nullptr, 0);
        } else if (crypto_pwhash(key, sizeof key, password.constData(), password.size(), p + StoreFormat::kSaltOffset,
                       qFromLittleEndian<quint64>(p + StoreFormat::kOpsLimitOffset),
                       qFromLittleEndian<quint64>(p + StoreFormat::kMemLimitOffset),
                       int(qFromLittleEndian<quint32>(p + StoreFormat::kAlgorithmOffset)))
            != 0) {
            qWarning("firstVersionFile: no key");
            return {};
        }
        crypto_aead_xchacha20poly1305_ietf_encrypt(p + StoreFormat::kHeaderSize, nullptr,
            reinterpret_cast<const unsigned char*>(body.constData()), body.size(), p, StoreFormat::kChecksumOffset,
            nullptr, p + StoreFormat::kNonceOffset, key);
        reseal(out);
        return out;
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
