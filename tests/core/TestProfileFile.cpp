// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Gbk.h"
#include "core/ProfileFile.h"

#include "support/Bytes.h"
#include "support/FaultyDisk.h"
#include "support/FileSystem.h"
#include "support/PosixOnly.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Tests ProfileFile, which reads and writes one key of an INI file held as GBK bytes: names match
// with only ASCII letters case-folded, values are trimmed and unquoted on read, and a write
// changes only the one line it targets or adds one line, keeping line ends and every other byte.
// Each slot works on m_path inside one QTemporaryDir that lives as long as the test object, and
// init clears that path before each run. Every write row checks the file bytes after writeKey,
// then reads the key back through readKey so the two sides must agree. Further slots check that a
// missing, non-regular, oversized or unwritable target is neither read nor changed, and that
// writeKey reports the failure with an error text.
class TestProfileFile : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init before each slot and each data row, so removing the file gives every run a
    // fresh start; the Chinese file name makes every slot use a non-ASCII path.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("M配置.ini"));
        QFile::remove(m_path);
    }

    // Windows writes new sections one after another, no blank line between them.
    void firstWriteOfTwoSections()
    {
        // The first write creates the file with the section line and the key line, each ended by
        // CRLF.
        QVERIFY(ProfileFile::writeKey(m_path, gbk("是否保存"), gbk("是否保存"), gbk("是")));
        QCOMPARE(readBytes(m_path), gbk("[是否保存]\r\n是否保存=是\r\n"));
        QVERIFY(ProfileFile::writeKey(m_path, gbk("账号"), gbk("账号"), "abc"));
        // The second section is appended straight after the first, with no blank line.
        QCOMPARE(readBytes(m_path), gbk("[是否保存]\r\n是否保存=是\r\n[账号]\r\n账号=abc\r\n"));
    }

    void write_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("after");

        // The mixed file holds a comment, blank lines, a commented key, and the same key twice in
        // two letter cases inside [Store].
        const QByteArray mixed = "; settings\r\n[top]\r\nk=1\r\n\r\n[Store]\r\n;k=comment\r\nother=x\r\nKey=old\r\n"
                                 "key=second\r\n\r\n[tail]\r\nz=9\r\n";
        // "store" and "KEY" match [Store] and Key=old by ASCII case folding; only that first match
        // changes, and the later key=second and the original spelling of the name stay.
        QTest::newRow("replace keeps every other byte")
            << mixed << QByteArray("store") << QByteArray("KEY") << QByteArray("new value")
            << QByteArray("; settings\r\n[top]\r\nk=1\r\n\r\n[Store]\r\n;k=comment\r\nother=x\r\nKey=new value\r\n"
                          "key=second\r\n\r\n[tail]\r\nz=9\r\n");
        QTest::newRow("replace with a longer Chinese value")
            << gbk("[账号]\r\n账号=abc\r\n") << gbk("账号") << gbk("账号") << gbk("张三丰")
            << gbk("[账号]\r\n账号=张三丰\r\n");
        QTest::newRow("replace by an empty value") << QByteArray("[a]\r\nk=1\r\n") << QByteArray("a") << QByteArray("k")
                                                   << QByteArray() << QByteArray("[a]\r\nk=\r\n");
        // The text up to the value, "k = ", is kept; the value and its trailing blanks are
        // replaced, giving "k = new".
        QTest::newRow("replace between blanks")
            << QByteArray("[a]\r\nk = old  \r\nn=2\r\n") << QByteArray("a") << QByteArray("k") << QByteArray("new")
            << QByteArray("[a]\r\nk = new\r\nn=2\r\n");
        QTest::newRow("replace in an LF-only file")
            << QByteArray("[a]\nk=1\n[b]\nk=2\n") << QByteArray("b") << QByteArray("k") << QByteArray("3")
            << QByteArray("[a]\nk=1\n[b]\nk=3\n");
        // No line end is added when the replaced line had none.
        QTest::newRow("replace in a last line without line end")
            << QByteArray("[a]\r\nk=1") << QByteArray("a") << QByteArray("k") << QByteArray("22")
            << QByteArray("[a]\r\nk=22");
        // The new key goes after the last key line of [a] and before the blank line that precedes
        // [b], giving "x=1\r\nz=3\r\n\r\n".
        QTest::newRow("new key goes to the end of its section")
            << QByteArray("[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n") << QByteArray("a") << QByteArray("z") << QByteArray("3")
            << QByteArray("[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n");
        // The unended last line first gets a CRLF, then the new line follows with its own.
        QTest::newRow("new key after a last line without line end")
            << QByteArray("[a]\r\nx=1") << QByteArray("a") << QByteArray("z") << QByteArray("3")
            << QByteArray("[a]\r\nx=1\r\nz=3\r\n");
        // "A" finds [a] by case folding, and the key lands directly under its header, ahead of
        // [b].
        QTest::newRow("new key in an empty section")
            << QByteArray("[a]\r\n[b]\r\n") << QByteArray("A") << QByteArray("z") << QByteArray("3")
            << QByteArray("[a]\r\nz=3\r\n[b]\r\n");
        QTest::newRow("new section after a last line without line end")
            << QByteArray("[a]\r\nx=1") << QByteArray("b") << QByteArray("y") << QByteArray("2")
            << QByteArray("[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
        // The line starting with ";" is not taken as the key, so a new k=2 line is appended after
        // it.
        QTest::newRow("a commented key is no key")
            << QByteArray("[a]\r\n;k=1\r\n") << QByteArray("a") << QByteArray("k") << QByteArray("2")
            << QByteArray("[a]\r\n;k=1\r\nk=2\r\n");
        // \x81\x41 and \x81\x61 are two different characters, not one in two letter cases.
        QTest::newRow("trail bytes are not case-folded")
            << QByteArray("[\x81\x41]\r\nk=1\r\n") << QByteArray("\x81\x61") << QByteArray("k") << QByteArray("2")
            << QByteArray("[\x81\x41]\r\nk=1\r\n[\x81\x61]\r\nk=2\r\n");
    }
    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, after);
        QVERIFY(writeBytes(m_path, before));
        QVERIFY(ProfileFile::writeKey(m_path, section, key, value));
        QCOMPARE(readBytes(m_path), after);
        // Reading back must give exactly the value written, including an empty one.
        QCOMPARE(ProfileFile::readKey(m_path, section, key), value);
    }

    void read_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");

        // Section and key names differ in letter case between the two sections, for the scoping
        // and case rows.
        const QByteArray twoSections = "[a]\r\nk=1\r\n[B]\r\nK=2\r\n";
        // A missing file reads as empty, and the final check in read shows readKey did not create
        // it.
        QTest::newRow("missing file") << false << QByteArray() << QByteArray("a") << QByteArray("k") << QByteArray();
        QTest::newRow("empty file") << true << QByteArray() << QByteArray("a") << QByteArray("k") << QByteArray();
        QTest::newRow("missing section") << true << twoSections << QByteArray("c") << QByteArray("k") << QByteArray();
        QTest::newRow("missing key") << true << twoSections << QByteArray("a") << QByteArray("x") << QByteArray();
        // The search for k ends at the next section header, so k=2 under [b] is not found for [a].
        QTest::newRow("key of another section")
            << true << QByteArray("[a]\r\nx=1\r\n[b]\r\nk=2\r\n") << QByteArray("a") << QByteArray("k") << QByteArray();
        QTest::newRow("section scoping") << true << twoSections << QByteArray("a") << QByteArray("k")
                                         << QByteArray("1");
        QTest::newRow("names in other letter case")
            << true << twoSections << QByteArray("b") << QByteArray("k") << QByteArray("2");
        QTest::newRow("Chinese names") << true << gbk("[是否保存]\r\n是否保存=是\r\n") << gbk("是否保存")
                                       << gbk("是否保存") << gbk("是");
        // Blanks inside the brackets and around key and value are trimmed, while the blank inside
        // "v w" stays.
        QTest::newRow("blanks around names and value") << true << QByteArray("[ a ]\r\n\tk  =  v w \r\n")
                                                       << QByteArray("a") << QByteArray("k") << QByteArray("v w");
        QTest::newRow("LF only, no last line end")
            << true << QByteArray("[a]\nx=1\nk=v") << QByteArray("a") << QByteArray("k") << QByteArray("v");
        // With a key twice in one section, the first line wins.
        QTest::newRow("first of two keys")
            << true << QByteArray("[a]\r\nk=1\r\nk=2\r\n") << QByteArray("a") << QByteArray("k") << QByteArray("1");
        QTest::newRow("quotes are dropped")
            << true << QByteArray("[a]\r\nk=\"x y\"\r\n") << QByteArray("a") << QByteArray("k") << QByteArray("x y");
        // The line is split at its first "=", so the rest, "x=y", is the value.
        QTest::newRow("value holding =") << true << QByteArray("[a]\r\nk=x=y\r\n") << QByteArray("a") << QByteArray("k")
                                         << QByteArray("x=y");
        QTest::newRow("comment is no key")
            << true << QByteArray("[a]\r\n;k=1\r\n") << QByteArray("a") << QByteArray("k") << QByteArray();
        // The header's closing bracket is found past the two-byte character, not at its trail
        // byte.
        QTest::newRow("trail byte ] inside a section name")
            << true << QByteArray("[\x81\x5d]\r\nk=v\r\n") << QByteArray("\x81\x5d") << QByteArray("k")
            << QByteArray("v");
        // Only ASCII bytes are folded, so a trail byte in another case names a different section
        // and nothing is found.
        QTest::newRow("trail byte letters keep their case")
            << true << QByteArray("[\x81\x41]\r\nk=v\r\n") << QByteArray("\x81\x61") << QByteArray("k") << QByteArray();
    }
    void read()
    {
        QFETCH(bool, fileExists);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        if (fileExists)
            QVERIFY(writeBytes(m_path, content));
        QCOMPARE(ProfileFile::readKey(m_path, section, key), value);
        // Reading leaves a missing file missing and an existing file in place.
        QCOMPARE(QFile::exists(m_path), fileExists);
    }

    void unwritableLocation()
    {
        // A regular file where a folder should be: no write can succeed there, not even as root.
        const QString notAFolder = m_dir.filePath(QStringLiteral("plain"));
        QVERIFY(writeBytes(notAFolder, "keep"));
        QString error;
        // The path runs through a regular file, so writeKey must fail and set the error text.
        QVERIFY(!ProfileFile::writeKey(notAFolder + QStringLiteral("/M配置.ini"), "a", "k", "v", &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readBytes(notAFolder), QByteArray("keep"));

        // A folder in the file's place is neither read nor replaced.
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("M配置.ini")));
        // A folder in the file's place makes the write fail and is left a folder.
        QVERIFY(!ProfileFile::writeKey(m_path, "a", "k", "v"));
        QVERIFY(QFileInfo(m_path).isDir());
        QVERIFY(QDir(m_dir.path()).rmdir(QStringLiteral("M配置.ini")));
        // After the folder is removed only "plain" remains, so no temporary file was left beside
        // either target.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList { "plain" });
    }

    // A FIFO, or a file too large to be settings, is neither read nor replaced, and never blocks.
    void onlyASmallRegularFileIsRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("64 KiB and one byte") << "large";
        QTest::newRow("64 KiB exactly") << "limit";
    }
    void onlyASmallRegularFileIsRead()
    {
        // mkfifo and alarm exist only on POSIX systems.
        SKIP_WITHOUT_POSIX();
        QFETCH(QString, kind);
        ::alarm(60); // a blocked open would otherwise hang here for good
        const QByteArray entry = "[a]\r\nk=v\r\n";
        // The entry is 10 bytes, so the file is exactly maxFileSize bytes for "limit" and one more
        // for "large"; with 64 KiB that is 65536 and 65537. The FIFO row builds these bytes but
        // never writes them.
        QByteArray bytes = entry + QByteArray(ProfileFile::maxFileSize - entry.size() + (kind == "large"), '\n');
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(m_path).constData(), 0600), 0);
        } else {
            QVERIFY(writeBytes(m_path, bytes));
        }
        // Only the file exactly at the size limit is read and replaced.
        const bool read = kind == "limit";
        QCOMPARE(ProfileFile::readKey(m_path, "a", "k"), read ? QByteArray("v") : QByteArray());
        QCOMPARE(ProfileFile::writeKey(m_path, "a", "k", "w"), read);
        ::alarm(0);
        if (kind == "fifo") {
            // The FIFO is still there and was not replaced by a regular file.
            QVERIFY(!QFileInfo(m_path).isFile());
        } else if (!read) {
            // The oversized file is left byte for byte as it was.
            QCOMPARE(readBytes(m_path), bytes);
        }
        QFile::remove(m_path);
    }

    // A write the disk refuses, or one aimed through a symbolic link, leaves the settings as they were
    // and says so: a directory password kept there is never emptied.
    void refusedWriteKeepsSettings_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("full disk") << "full disk";
        QTest::newRow("symbolic link") << "symbolic link";
    }
    void refusedWriteKeepsSettings()
    {
        QFETCH(QString, fault);
        QTemporaryDir base;
        const QString dir = base.filePath("run");
        QVERIFY(QDir().mkpath(dir));
        std::unique_ptr<SmallDisk> disk;
        const QString path = dir + QStringLiteral("/M配置.ini");
        const QString elsewhere = base.filePath("elsewhere.ini");
        // The settings hold a password key, to show that a refused write leaves it in place.
        const QByteArray settings = gbk("[存储]\r\n目录口令=own words\r\n");
        QVERIFY(writeBytes(elsewhere, "not ours"));
        if (fault == "full disk") {
            // The small disk is set up before the settings are written, so they lie on it.
            disk = std::make_unique<SmallDisk>(dir);
            if (!disk->ok()) {
                QSKIP("mounting a small tmpfs needs root and permission to mount");
            }
            QVERIFY(writeBytes(path, settings));
            QFile filler(dir + "/filler");
            // Unbuffered writes reach the disk one by one, so the loops stop exactly when space
            // runs out: first 4 KiB blocks until one is short, then single bytes until none fits.
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) { }
            while (filler.write("f", 1) == 1) { }
        } else {
            // The settings go to a file outside the folder, and the target path becomes a link to
            // it, so reading the path shows that file's bytes.
            QVERIFY(writeBytes(elsewhere, settings));
            if (!makeSymbolicLink(elsewhere, path)) {
                QSKIP("this system lets no test make a symbolic link");
            }
        }
        QString error;
        // The value of 8192 bytes makes the new content larger than the old.
        QVERIFY(!ProfileFile::writeKey(path, gbk("账号"), gbk("账号"), QByteArray(8192, 'a'), &error));
        QVERIFY(!error.isEmpty());
        // Through the link this reads the linked file, which must hold the settings unchanged.
        QCOMPARE(readBytes(path), settings);
        if (fault == "symbolic link") {
            QVERIFY(QFileInfo(path).isSymLink());
            // The message must mention the symbolic link; QVERIFY2 prints it if it does not.
            QVERIFY2(error.contains(QStringLiteral("符号链接")), qPrintable(error));
        }
    }

private:
    // Created once with the test object and shared by every slot; init only clears the file in it.
    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestProfileFile)
#include "TestProfileFile.moc"
