/*
 * Checks BodySeal against libsodium's one-shot XChaCha20-Poly1305 encryption. Each test builds a
 * Sealed reference body from random plaintext, associated data, nonce and key, then compares bytes
 * with BodySeal's output. seal works in place on a buffer that holds the plaintext followed by
 * room for the tag. PartSealer is fed encrypt calls by offset and authenticate calls over bytes
 * already encrypted, in order, and finish then writes the tag. verify and open must refuse any
 * altered byte, data, nonce, key or a shortened tag and leave the buffer untouched; apply decrypts
 * any slice at its offset. initTestCase must run sodium_init first.
 */
#include "store/BodySeal.h"

#include <QByteArray>
#include <QTest>

#include <sodium.h>

namespace
{
    constexpr int kKey = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
    constexpr int kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    constexpr int kSplit = 1 << 20; // where the keystream goes on two cores

    QByteArray randomBytes(qsizetype size)
    {
        // Uninitialized skips zero-filling, since randombytes_buf overwrites all size bytes.
        QByteArray bytes(size, Qt::Uninitialized);
        randombytes_buf(bytes.data(), size_t(size));
        return bytes;
    }

    // The non-const overload goes through data(), which detaches a shared QByteArray, so writing
    // through it never reaches the copy it was shared with.
    unsigned char* u(QByteArray& a)
    {
        return reinterpret_cast<unsigned char*>(a.data());
    }

    const unsigned char* u(const QByteArray& a)
    {
        return reinterpret_cast<const unsigned char*>(a.constData());
    }

    // A body sealed by libsodium's combined call, with what sealed it.
    struct Sealed {
        QByteArray plain;
        QByteArray ad;
        QByteArray nonce = randomBytes(kNonce);
        QByteArray key = randomBytes(kKey);
        QByteArray bytes; // ciphertext and tag

        // bytes ends up as length ciphertext bytes followed by the tag; a 100-byte plain gives 100
        // + kTagSize bytes.
        Sealed(qsizetype length, qsizetype adLength)
            : plain(randomBytes(length))
            , ad(randomBytes(adLength))
        {
            // The combined call writes length + tag bytes, so the buffer must be that large first.
            bytes.resize(length + BodySeal::kTagSize);
            unsigned long long written = 0;
            crypto_aead_xchacha20poly1305_ietf_encrypt(
                u(bytes), &written, u(plain), size_t(length), u(ad), size_t(adLength), nullptr, u(nonce), u(key));
        }
    };
} // namespace

class TestBodySeal : public QObject
{
    Q_OBJECT

private slots:
    // sodium_init returns 0, or 1 if already done, and -1 only on failure.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    // Lengths 63, 64 and 65 sit around the 64-byte ChaCha20 block; the rows near kSplit cover both
    // sides of that point; 3 * kSplit + 17 puts the split off a block boundary.
    void sameBytesAsTheCombinedCall_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("adLength");
        QTest::newRow("empty body") << 0 << 80;
        QTest::newRow("one byte") << 1 << 80;
        QTest::newRow("one block less a byte") << 63 << 80;
        QTest::newRow("one block") << 64 << 80;
        QTest::newRow("one block and a byte, odd data") << 65 << 13;
        QTest::newRow("no associated data") << 1000 << 0;
        QTest::newRow("just below the split") << kSplit - 1 << 80;
        QTest::newRow("at the split") << kSplit << 80;
        QTest::newRow("halves not on a block") << 3 * kSplit + 17 << 80;
    }
    void sameBytesAsTheCombinedCall()
    {
        QFETCH(int, length);
        QFETCH(int, adLength);
        const Sealed expected(length, adLength);
        // ours shares expected.plain until u(ours) detaches it, so expected.plain is still the
        // clear text at the last check.
        QByteArray ours = expected.plain;
        // The added kTagSize bytes are where seal writes the tag, right after the length encrypted
        // bytes.
        ours.resize(length + BodySeal::kTagSize);
        BodySeal::seal(u(ours), size_t(length), u(expected.ad), size_t(adLength), u(expected.nonce), u(expected.key));
        QVERIFY(ours == expected.bytes);

        // verify and open take the whole sealed size, tag included.
        QVERIFY(BodySeal::verify(
            u(ours), size_t(ours.size()), u(expected.ad), size_t(adLength), u(expected.nonce), u(expected.key)));
        QVERIFY(BodySeal::open(
            u(ours), size_t(ours.size()), u(expected.ad), size_t(adLength), u(expected.nonce), u(expected.key)));
        // open decrypted in place, so the body part holds the plaintext again.
        QVERIFY(ours.first(length) == expected.plain);
    }

    void sealedInPartsSameBytes_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("part");
        QTest::addColumn<bool>("fromApart"); // encrypted from clear bytes elsewhere, not in place
        for (const bool apart : { false, true }) {
            const char* how = apart ? "from apart" : "in place";
            QTest::addRow("empty body, %s", how) << 0 << 64 << apart;
            QTest::addRow("one part shorter than its size, %s", how) << 10 << 128 << apart;
            QTest::addRow("one block and a byte, %s", how) << 65 << 64 << apart;
            QTest::addRow("many parts, short last, %s", how) << 1000 << 128 << apart;
            QTest::addRow("large parts, %s", how) << 3 * kSplit + 17 << kSplit << apart;
        }
    }
    void sealedInPartsSameBytes()
    {
        QFETCH(int, length);
        QFETCH(int, part);
        QFETCH(bool, fromApart);
        const Sealed expected(length, 80);
        // Starting from zeros shows that encrypt wrote every body byte from the separate plain
        // buffer.
        QByteArray ours = fromApart ? QByteArray(length, '\0') : expected.plain;
        ours.resize(length + BodySeal::kTagSize);
        // 80 matches the associated data length Sealed was given above.
        BodySeal::PartSealer sealer(u(expected.ad), 80, u(expected.nonce), u(expected.key));
        // Each part is encrypted before the one before it is authenticated, as a writer does it.
        int authenticated = 0;
        // Example: length 1000, part 128 gives offsets 0 to 896; at offset 128 the bytes 0 to 128
        // are authenticated, and at 896 the bytes 768 to 896, leaving 104 for after the loop.
        for (int offset = 0; offset < length; offset += part) {
            // Only the last part can be shorter than part.
            const size_t size = size_t(std::min(part, length - offset));
            if (fromApart) {
                sealer.encrypt(u(ours) + offset, u(expected.plain) + offset, size_t(offset), size);
            } else {
                sealer.encrypt(u(ours) + offset, size_t(offset), size);
            }
            if (offset > 0) {
                sealer.authenticate(u(ours) + authenticated, size_t(offset - authenticated));
                authenticated = offset;
            }
        }
        // Authenticates the final part, or zero bytes when the body is empty and the loop never
        // ran.
        sealer.authenticate(u(ours) + authenticated, size_t(length - authenticated));
        // The tag goes at offset length, in the room made by the resize.
        sealer.finish(u(ours) + length);
        QVERIFY(ours == expected.bytes);
    }

    void refusesAnyChange_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("change");
        // One short body and one past twice kSplit, so both sizes of body are refused.
        for (const int length : { 100, 2 * kSplit + 5 }) {
            for (const char* change :
                { "first body byte", "last body byte", "tag byte", "associated data", "nonce", "key", "cut tag" }) {
                QTest::addRow("%s, %d bytes", change, length) << length << QString::fromLatin1(change);
            }
        }
    }
    void refusesAnyChange()
    {
        QFETCH(int, length);
        QFETCH(QString, change);
        Sealed s(length, 80);
        qsizetype sealedLength = s.bytes.size();
        if (change == "first body byte") {
            s.bytes[0] = char(s.bytes.at(0) ^ 1);
        } else if (change == "last body byte") {
            // Index length - 1 is the last ciphertext byte; 0x80 flips its top bit.
            s.bytes[length - 1] = char(s.bytes.at(length - 1) ^ 0x80);
        } else if (change == "tag byte") {
            // The tag starts at index length, so length + 7 lies inside it.
            s.bytes[length + 7] = char(s.bytes.at(length + 7) ^ 1);
        } else if (change == "associated data") {
            // Index 79 is the last byte of the 80 bytes of associated data.
            s.ad[79] = char(s.ad.at(79) ^ 1);
        } else if (change == "nonce") {
            // Index 23 is the last byte of the nonce.
            s.nonce[23] = char(s.nonce.at(23) ^ 1);
        } else if (change == "key") {
            s.key[0] = char(s.key.at(0) ^ 1);
        } else {
            // Cut tag: the bytes stay, but a size one short leaves out the last tag byte.
            sealedLength -= 1;
        }
        // Kept to show open leaves the buffer as it was when it refuses.
        const QByteArray before = s.bytes;
        QVERIFY(!BodySeal::verify(u(s.bytes), size_t(sealedLength), u(s.ad), 80, u(s.nonce), u(s.key)));
        QVERIFY(!BodySeal::open(u(s.bytes), size_t(sealedLength), u(s.ad), 80, u(s.nonce), u(s.key)));
        QVERIFY(s.bytes == before); // a refused body is never decrypted
    }

    void tooShortForATag()
    {
        Sealed s(0, 80);
        // kTagSize - 1 bytes cannot hold a tag, so verify must refuse.
        QVERIFY(!BodySeal::verify(u(s.bytes), BodySeal::kTagSize - 1, u(s.ad), 80, u(s.nonce), u(s.key)));
    }

    void partsDecryptAlone_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("length");
        QTest::newRow("start") << 0 << 10;
        // 64 starts the second block and 100 bytes run to 164, into the third.
        QTest::newRow("second block, across the third") << 64 << 100;
        QTest::newRow("second half of a split body") << kSplit + 64 << 5000;
        QTest::newRow("up to the end") << 2 * kSplit - 128 << 128;
    }
    void partsDecryptAlone()
    {
        QFETCH(int, offset);
        QFETCH(int, length);
        const Sealed s(2 * kSplit, 80);
        QByteArray part = s.bytes.sliced(offset, length);
        // apply only runs the keystream from the given offset; the tag is neither needed nor
        // checked, so any slice decrypts alone.
        BodySeal::apply(u(part), size_t(offset), size_t(length), u(s.nonce), u(s.key));
        QVERIFY(part == s.plain.sliced(offset, length));
    }
};

QTEST_GUILESS_MAIN(TestBodySeal)
#include "TestBodySeal.moc"
