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
        QVERIFY(store.createStore(file, { field("a"), field("b") }, password));
        QVERIFY(store.openStore(file, password));
        QVERIFY(store.beginTransaction());
        for (const Text& v : values) {
            QVERIFY(store.addBlankRecord());
            QVERIFY(store.writeField("a", v));
        }
        QVERIFY(store.commitTransaction());
        store.closeStore();
    }

    // Makes a file's clear checks right again after a change, so that the change reaches the checks
    // behind them.
    inline void reseal(QByteArray& file)
    {
        auto* p = reinterpret_cast<unsigned char*>(file.data());
        crypto_generichash(p + StoreFormat::kHeaderChecksumOffset, StoreFormat::kCheckSize, p,
            StoreFormat::kHeaderChecksumOffset, nullptr, 0);
    }

    // The clear body a store file of these contents holds.
    inline QByteArray encodeBody(const StoreContents& contents)
    {
        StoreFormat::Key key;
        QByteArray file;
        QByteArrayView body;
        if (!StoreFormat::makeKey({}, key) || !StoreFormat::encode(contents, key, file)
            || StoreFormat::open(file, key, body) != StoreError::None) {
            qWarning("encodeBody: the contents do not make a store");
            return {};
        }
        return body.toByteArray();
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
