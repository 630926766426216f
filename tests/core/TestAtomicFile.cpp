// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/AtomicFile.h"

#include "support/Bytes.h"
#include "support/FaultyDisk.h"
#include "support/FileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Tests an atomic replace of one file: an AtomicFile is opened on a path, written, then committed,
// and the test checks what the folder holds afterwards. Each refused write is staged by a fault
// named in the data table, and helper objects from the support headers (SmallDisk, ReadOnlyFolder,
// NoFileMask) keep their condition only while they live. The checks compare the target's bytes,
// the folder's entries before and after, the error kind and its message, so a half-written target
// or a leftover temporary file fails the test. The metatype declaration lets AtomicFile::Error be
// a test-data column.
Q_DECLARE_METATYPE(AtomicFile::Error)

namespace
{
    // Hidden and system entries are listed too, so no leftover file escapes the before-and-after
    // comparison; "." and ".." are left out so an untouched folder compares equal to its snapshot.
    QStringList entries(const QString& dir)
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    // Whatever refuses the write, the old file stays whole and nothing is left beside it.
    void refusedWriteKeepsOldFile_data()
    {
        // The fault name is matched by string in the test body to choose both the setup and the
        // mid-write interference.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<AtomicFile::Error>("error");
        QTest::newRow("folder refuses the temporary file") << "read-only folder" << AtomicFile::Error::WriteFailed;
        QTest::newRow("disk full while writing") << "full disk" << AtomicFile::Error::WriteFailed;
        QTest::newRow("folder gone before the rename") << "folder gone" << AtomicFile::Error::WriteFailed;
        // The target path is made a non-empty folder, so renaming the temporary file over it
        // cannot succeed.
        QTest::newRow("rename refused") << "target is a folder" << AtomicFile::Error::WriteFailed;
        QTest::newRow("target is a symbolic link") << "symbolic link" << AtomicFile::Error::SymbolicLink;
        // The link replaces the target after open and the writes, so this row needs the link check
        // to run at commit time, not only at open.
        QTest::newRow("symbolic link planted before the rename") << "link planted" << AtomicFile::Error::SymbolicLink;
    }
    void refusedWriteKeepsOldFile()
    {
        QFETCH(QString, fault);
        QFETCH(AtomicFile::Error, error);
        // The temporary base holds "d" and "elsewhere" side by side, so "elsewhere" lies outside
        // the compared folder and "d" can be renamed within base.
        QTemporaryDir base;
        const QString dir = base.filePath("d");
        QVERIFY(QDir().mkpath(dir));
        std::unique_ptr<SmallDisk> disk;
        if (fault == "full disk") {
            // The small disk is set up over the folder before any file exists in it, so the old
            // file and the temporary file both land on it.
            disk = std::make_unique<SmallDisk>(dir);
            if (!disk->ok()) {
                QSKIP("mounting a small tmpfs needs root and permission to mount");
            }
        }
        const QString path = dir + "/file.ini";
        const QString elsewhere = base.filePath("elsewhere");
        // Known bytes outside the folder reveal any write that follows a symbolic link.
        QVERIFY(writeBytes(elsewhere, "not ours"));
        if (fault == "target is a folder") {
            // Making "inside" turns the target path into a non-empty folder.
            QVERIFY(QDir().mkpath(path + "/inside"));
        } else if (fault == "symbolic link") {
            if (!makeSymbolicLink(elsewhere, path)) {
                QSKIP("this system lets no test make a symbolic link");
            }
        } else {
            QVERIFY(writeBytes(path, "old"));
        }
        // The snapshot is taken after the target is set up but before the folder is made
        // read-only, so it holds exactly what must survive.
        const QStringList before = entries(dir);
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (fault == "read-only folder") {
            // Made read-only only after the old file is written, since writeBytes into the folder
            // would fail otherwise.
            readOnly = std::make_unique<ReadOnlyFolder>(dir);
            if (!readOnly->ok()) {
                QSKIP("cannot make a folder read-only here");
            }
        }

        {
            // The AtomicFile lives in an inner scope, so it is destroyed before the checks and
            // anything its destructor leaves behind shows in the entry comparison.
            AtomicFile file(path);
            bool ok = file.open();
            const QByteArray block(64 * 1024, 'n');
            // On the small disk 16 blocks of 64 KiB (1 MiB in all) are written, otherwise one; the
            // loop stops at the first failed write, and ok carries that failure past the commit.
            for (int i = 0; ok && i < (fault == "full disk" ? 16 : 1); ++i) {
                ok = file.write(block);
            }
            if (fault == "folder gone") {
                // The folder is renamed while the file is open, so the path the AtomicFile holds
                // no longer exists at commit.
                QVERIFY(QDir(base.path()).rename("d", "moved"));
            } else if (fault == "link planted") {
                QVERIFY(QFile::remove(path));
                if (!makeSymbolicLink(elsewhere, path)) {
                    QSKIP("this system lets no test make a symbolic link");
                }
            }
            // Commit runs only if every write succeeded; either way the result must be a failure.
            ok = ok && file.commit();
            QVERIFY(!ok);
            QCOMPARE(file.error(), error);
            QVERIFY(!file.errorString().isEmpty());
            if (fault == "folder gone") {
                // Renamed back so the later checks and the QTemporaryDir cleanup find the folder
                // under its name.
                QVERIFY(QDir(base.path()).rename("moved", "d"));
            }
        }
        readOnly.reset();
        // The outside file is unchanged in every row, proving no write went through a link.
        QCOMPARE(readBytes(elsewhere), QByteArray("not ours"));
        if (fault == "symbolic link" || fault == "link planted") {
            QCOMPARE(QFileInfo(path).symLinkTarget(), elsewhere);
        } else if (fault != "target is a folder") {
            QCOMPARE(readBytes(path), QByteArray("old"));
        }
        QStringList after = entries(dir);
        QCOMPARE(after, fault == "link planted" ? QStringList { "file.ini" } : before);
    }

    // Written whole and owner-only, whatever the process's mask and the old file's mode.
    void replacesOwnerOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("file.ini");
        QVERIFY(writeBytes(path, "old"));
        makeReadableByAll(path);
        AtomicFile file(path);
        bool ok = false;
        {
            // The guard covers open, write and commit only, so the 0600 checked below comes from
            // AtomicFile even though the old file was readable by all.
            const NoFileMask noMask;
            ok = file.open() && file.write("new bytes") && file.commit();
        }
        QVERIFY(ok);
        QCOMPARE(file.error(), AtomicFile::Error::None);
        QCOMPARE(readBytes(path), QByteArray("new bytes"));
        COMPARE_FILE_RIGHTS(path, 0600);
        // Only the target remains: the temporary file was renamed into place, not left beside it.
        QCOMPARE(entries(dir.path()), QStringList { "file.ini" });
    }

    // A temporary file a killed copy left is removed by the next write once it is old enough to be
    // no running copy's; other files are left alone.
    void staleTemporaryFilesAreRemoved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("file.ini");
        // Two names match this target's temporary pattern, one belongs to another target and one
        // is no temporary file at all.
        const QStringList names { "file.ini.0a1b2c3d.tmp", "file.ini.1234abcd.tmp", "other.ini.0a1b2c3d.tmp",
            "file.ini.note" };
        for (const QString& name : names) {
            QVERIFY(writeBytes(dir.filePath(name), "left"));
            QFile aged(dir.filePath(name));
            // Opened because QFile::setFileTime works only on an open file.
            QVERIFY(aged.open(QIODevice::ReadWrite));
            // 3600 s makes a leftover; the 5 s file must be kept as possibly still in use.
            const int age = name == "file.ini.1234abcd.tmp" ? 5 : 3600; // one too young to be a leftover
            QVERIFY(aged.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime));
        }
        AtomicFile file(path);
        QVERIFY(file.open() && file.write("x") && file.commit());
        // Only the hour-old file.ini.0a1b2c3d.tmp is gone: the young one, other.ini's file and the
        // .note file stay even though two of them are old; QDir sorts entries by name.
        QCOMPARE(entries(dir.path()),
            QStringList({ "file.ini", "file.ini.1234abcd.tmp", "file.ini.note", "other.ini.0a1b2c3d.tmp" }));
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "TestAtomicFile.moc"
