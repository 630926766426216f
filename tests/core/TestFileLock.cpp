// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/FileLock.h"

#include "support/Bytes.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// Our lock between real processes, the same on Linux and Windows: this program started again with --hold is
// the other copy.
class TestFileLock : public QObject
{
    Q_OBJECT

    // Starts the other copy holding the lock on `path`; returns once it holds it.
    static bool startHolder(QProcess& holder, const QString& path)
    {
        holder.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--hold"), path });
        return holder.waitForReadyRead(60000) && holder.readAll().startsWith("locked");
    }

private slots:
    // A live copy's lock is busy and names it; once that copy is killed, the lock is taken at once.
    void killedHolderLeavesNoStaleLock()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.edb"));
        QProcess holder;
        QVERIFY(startHolder(holder, path));
        FileLock mine(path);
        QCOMPARE(mine.lock(200), FileLock::Result::Busy);
        QCOMPARE(readBytes(path + QStringLiteral(".lock")).trimmed(), QByteArray::number(holder.processId()));
        holder.kill();
        QVERIFY(holder.waitForFinished(60000));
        QCOMPARE(mine.lock(0), FileLock::Result::Locked);
        mine.unlock();
        QVERIFY(!QFile::exists(path + QStringLiteral(".lock")));
    }

    // A lock given back is waited for, not refused.
    void releasedLockIsWaitedFor()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.edb"));
        QProcess holder;
        QVERIFY(startHolder(holder, path));
        holder.write("release\n");
        QVERIFY(holder.waitForBytesWritten(60000));
        FileLock mine(path);
        QCOMPARE(mine.lock(30000), FileLock::Result::Locked);
        QVERIFY(holder.waitForFinished(60000));
        QCOMPARE(holder.exitCode(), 0);
    }
};

// The other copy: holds the lock until it reads a line or is killed.
static int holdLock(const char* path)
{
    FileLock lock(QString::fromLocal8Bit(path));
    if (lock.lock(0) != FileLock::Result::Locked) {
        return 1;
    }
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    char line[64];
    std::fgets(line, sizeof line, stdin);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0) {
        return holdLock(argv[2]);
    }
    QCoreApplication app(argc, argv);
    TestFileLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestFileLock.moc"
