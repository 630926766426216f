// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/RunDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/Platform.h"
#include "support/FileSystem.h"

// Tests how RunDirectory picks the folder the program keeps its data in and how it creates that
// folder. choose takes the executable's folder and the per-user data folder and returns the data
// folder only when the installer's marker file lies beside the program or in share/tavrinel under
// the same parent; whether the folder can be written plays no part. makeOwnerOnlyFolder creates a
// missing folder with its parents or reuses an existing one, leaves it at mode 0700 and fails when
// a file blocks the path. Platform::userDataFolder is checked against XDG_DATA_HOME or APPDATA,
// and setUpForThisProgram against this test program's own folder.
class TestRunDirectory : public QObject
{
    Q_OBJECT
private slots:
    // Only the installer's marker makes a copy installed: a folder that cannot be written does not, and
    // one that can (root's /usr/bin) does not make a packaged copy portable.
    void choosesByTheInstallersMarker_data()
    {
        // The marker folder is relative to the temporary parent of bin; an empty string means no
        // marker is made.
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("portable");
        QTest::newRow("no marker") << QString() << false << true;
        QTest::newRow("no marker, a folder nobody may write") << QString() << true << true;
        QTest::newRow("marker beside the program (Windows installer)") << QStringLiteral("bin") << false << false;
        QTest::newRow("marker in share/tavrinel (Debian package)")
            << QStringLiteral("share/tavrinel") << false << false;
        // A marker under share/other is not where choose looks, so the copy stays portable.
        QTest::newRow("marker elsewhere") << QStringLiteral("share/other") << false << true;
    }
    void choosesByTheInstallersMarker()
    {
        QFETCH(QString, marker);
        QFETCH(bool, readOnly);
        QFETCH(bool, portable);
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        const QString executableFolder = prefix.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(executableFolder));
        if (!marker.isEmpty()) {
            QVERIFY(QDir().mkpath(prefix.filePath(marker)));
            // An empty file is enough; only the marker's presence is tested.
            QFile file(prefix.filePath(marker + QLatin1Char('/') + QLatin1String(RunDirectory::kInstalledMarker)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (readOnly) {
            // Owner read and execute only, so the executable folder cannot be written.
            QVERIFY(QFile::setPermissions(executableFolder, QFile::ReadOwner | QFile::ExeOwner));
        }
        // The data folder is never created here; choose only returns it, so a path that does not
        // exist works.
        const QString dataFolder = QStringLiteral("/home/someone/.local/share/tavrinel");
        const QString chosen = RunDirectory::choose(executableFolder, dataFolder);
        // Write access is restored before the comparison, so QTemporaryDir can remove the folder
        // even when the check fails.
        QFile::setPermissions(executableFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(chosen, portable ? executableFolder : dataFolder);
    }

    void dataFolderIsCreatedOwnerOnly()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString folder = home.filePath(QStringLiteral(".local/share/tavrinel"));
        // The call creates the missing parents .local and share as well.
        QVERIFY(RunDirectory::makeOwnerOnlyFolder(folder));
        QVERIFY(QFileInfo(folder).isDir());
        COMPARE_FILE_RIGHTS(folder, 0700);
        // A second start finds it there and keeps what it holds.
        QFile kept(folder + QStringLiteral("/DL.edb"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        // A second call on the existing folder succeeds and leaves its contents in place.
        QVERIFY(RunDirectory::makeOwnerOnlyFolder(folder));
        QVERIFY(QFile::exists(kept.fileName()));
    }

    // The installed program's place for data: ~/.local/share/tavrinel, %APPDATA%\Tavrinel on Windows.
    void userDataFolderIsTheSystemsPlace()
    {
        QTemporaryDir dataHome;
        QVERIFY(dataHome.isValid());
        // XDG_DATA_HOME is set only for the call and unset after, so later slots see the usual
        // environment.
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        const QString folder = Platform::userDataFolder();
        qunsetenv("XDG_DATA_HOME");
        const QString appData = qEnvironmentVariable("APPDATA");
        // With APPDATA set, the expected path is APPDATA with forward slashes plus "/Tavrinel";
        // otherwise it is XDG_DATA_HOME plus "/tavrinel".
        const QString expected = appData.isEmpty() ? dataHome.path() + QStringLiteral("/tavrinel")
                                                   : QDir::fromNativeSeparators(appData) + QStringLiteral("/Tavrinel");
        QCOMPARE(folder, expected);
    }

    // A data folder made readable by others (by hand, or by an older copy) is owner-only again once used.
    void existingDataFolderIsMadeOwnerOnly()
    {
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("tavrinel"));
        QVERIFY(QDir().mkdir(folder));
        // Without file modes there is no 0700 to check.
        if (!hasFileModes()) {
            QSKIP("Windows: the data folder keeps the ACL of the user's profile it lies in");
        }
        makeReadableByAll(folder);
        QVERIFY(RunDirectory::makeOwnerOnlyFolder(folder));
        COMPARE_FILE_RIGHTS(folder, 0700);
    }

    void dataFolderUnderAFileFails()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QFile blocker(home.filePath(QStringLiteral("share")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // "share" is a regular file, so no folder can be made below it and the call must return
        // false.
        QVERIFY(!RunDirectory::makeOwnerOnlyFolder(blocker.fileName() + QStringLiteral("/tavrinel")));
    }

    // This test program's folder is writable: the run directory stays beside it and no data folder appears.
    void startUpStaysPortableBesideAWritableExecutable()
    {
        QTemporaryDir dataHome;
        QVERIFY(dataHome.isValid());
        // The data home points at an empty temporary folder, so any data folder made during setup
        // would show in it.
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        RunDirectory::setUpForThisProgram();
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(RunDirectory::path(), QCoreApplication::applicationDirPath());
        // The data home is still empty, proving setup created no data folder.
        QCOMPARE(QDir(dataHome.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestRunDirectory)
#include "TestRunDirectory.moc"
