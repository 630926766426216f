// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/RunDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/Platform.h"
#include "support/FileSystem.h"

class TestRunDirectory : public QObject
{
    Q_OBJECT
private slots:
    // Real folders: /proc takes no new file even from root, so the read-only case holds in a root container too.
    void choosesByWhetherTheExecutableFolderTakesAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("portable");
        QTest::newRow("writable folder") << "writable" << true;
        QTest::newRow("folder nobody may write") << "/proc" << false;
        QTest::newRow("folder that is gone") << "missing" << false;
        QTest::newRow("read-only by its mode") << "mode 0555" << false;
        QTest::newRow("writable, but the installer's folder") << "installed" << false;
    }
    void choosesByWhetherTheExecutableFolderTakesAFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, portable);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString executableFolder = dir.path();
        if (kind == QLatin1String("/proc")) {
            if (!QFileInfo(kind).isDir()) {
                QSKIP("no /proc here; Wine lets every folder be written");
            }
            executableFolder = kind;
        } else if (kind == QLatin1String("missing")) {
            executableFolder = dir.filePath(QStringLiteral("gone"));
        } else if (kind == QLatin1String("installed")) {
            QFile marker(dir.filePath(QLatin1String(RunDirectory::kInstalledMarker)));
            QVERIFY(marker.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("mode 0555")) {
            QVERIFY(QFile::setPermissions(dir.path(),
                QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                    | QFile::ExeOther));
            QFile probe(dir.filePath(QStringLiteral("probe")));
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("root writes into a 0555 folder, Windows keeps no folder modes; the /proc row covers one");
            }
        }
        const QString dataFolder = QStringLiteral("/home/someone/.local/share/tavrinel");
        const QString chosen = RunDirectory::choose(executableFolder, dataFolder);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(chosen, portable ? executableFolder : dataFolder);
        // The check leaves nothing behind in the user's folder.
        const QStringList left = kind == QLatin1String("installed")
            ? QStringList { QLatin1String(RunDirectory::kInstalledMarker) }
            : QStringList();
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), left);
    }

    void injectedCheckDecides()
    {
        QStringList asked;
        const auto readOnly = [&asked](const QString& folder) {
            asked << folder;
            return false;
        };
        QCOMPARE(RunDirectory::choose(QStringLiteral("/usr/bin"), QStringLiteral("/data"), readOnly),
            QStringLiteral("/data"));
        QCOMPARE(asked, QStringList { QStringLiteral("/usr/bin") });
    }

    void dataFolderIsCreatedOwnerOnly()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString folder = home.filePath(QStringLiteral(".local/share/tavrinel"));
        QVERIFY(RunDirectory::makeOwnerOnlyFolder(folder));
        QVERIFY(QFileInfo(folder).isDir());
        COMPARE_FILE_RIGHTS(folder, 0700);
        // A second start finds it there and keeps what it holds.
        QFile kept(folder + QStringLiteral("/DL.edb"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        QVERIFY(RunDirectory::makeOwnerOnlyFolder(folder));
        QVERIFY(QFile::exists(kept.fileName()));
    }

    // The installed program's place for data: ~/.local/share/tavrinel, %APPDATA%\Tavrinel on Windows.
    void userDataFolderIsTheSystemsPlace()
    {
        QTemporaryDir dataHome;
        QVERIFY(dataHome.isValid());
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        const QString folder = Platform::userDataFolder();
        qunsetenv("XDG_DATA_HOME");
        const QString appData = qEnvironmentVariable("APPDATA");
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
        QVERIFY(!RunDirectory::makeOwnerOnlyFolder(blocker.fileName() + QStringLiteral("/tavrinel")));
    }

    // This test program's folder is writable: the run directory stays beside it and no data folder appears.
    void startUpStaysPortableBesideAWritableExecutable()
    {
        QTemporaryDir dataHome;
        QVERIFY(dataHome.isValid());
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        RunDirectory::setUpForThisProgram();
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(RunDirectory::path(), QCoreApplication::applicationDirPath());
        QCOMPARE(QDir(dataHome.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestRunDirectory)
#include "TestRunDirectory.moc"
