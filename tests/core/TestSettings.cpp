// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Gbk.h"
#include "core/RunDirectory.h"
#include "core/Settings.h"

#include "support/Bytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks how Settings reads and writes its GBK-encoded INI file. Each test points the run
// directory at a temporary folder, then either writes raw bytes into the settings file or lets
// Settings write them, and compares the values or bytes that come back.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function. m_dir lives as long as the test object, so
    // without the removal a file written by one test would still be there for the next.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The run directory has to be set before Settings::path is asked, because the path is that
        // directory plus the file name, as fileLiesInTheRunDirectory checks.
        RunDirectory::set(m_dir.path());
        m_path = Settings::path();
        // Rows whose content is empty write nothing, so they read the absent file this leaves
        // behind.
        QFile::remove(m_path);
    }

    void fileLiesInTheRunDirectory()
    {
        QCOMPARE(Settings::fileName(), QStringLiteral("M配置.ini"));
        QCOMPARE(m_path, m_dir.path() + QStringLiteral("/M配置.ini"));
    }

    void readRememberedAccount_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QByteArray>("account");

        // The flag counts as set only for the exact value 是, so 是的 reads as not remembered. The
        // account comes back only when the flag is set, and the order of the two sections in the
        // file does not matter.
        QTest::newRow("no file") << QByteArray() << false << QByteArray();
        QTest::newRow("remembered") << gbk("[是否保存]\r\n是否保存=是\r\n[账号]\r\n账号=abc\r\n") << true
                                    << QByteArray("abc");
        QTest::newRow("remembered without account") << gbk("[是否保存]\r\n是否保存=是\r\n") << true << QByteArray();
        QTest::newRow("not remembered") << gbk("[是否保存]\r\n是否保存=否\r\n[账号]\r\n账号=abc\r\n") << false
                                        << QByteArray();
        QTest::newRow("other value") << gbk("[是否保存]\r\n是否保存=是的\r\n[账号]\r\n账号=abc\r\n") << false
                                     << QByteArray();
        QTest::newRow("Chinese account") << gbk("[账号]\r\n账号=张三\r\n[是否保存]\r\n是否保存=是\r\n") << true
                                         << gbk("张三");
    }
    void readRememberedAccount()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, remember);
        QFETCH(QByteArray, account);
        // An empty content stands for no file at all; no data row uses an empty file.
        if (!content.isEmpty()) {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const Settings::RememberedAccount remembered = Settings::readRememberedAccount(m_path);
        QCOMPARE(remembered.remember, remember);
        QCOMPARE(remembered.account, account);
    }

    void rememberThenForget()
    {
        // Remembering writes the save section first and the account section after it, with CRLF
        // line ends.
        QVERIFY(Settings::writeRememberedAccount(m_path, true, "abc"));
        QCOMPARE(readBytes(m_path), gbk("[是否保存]\r\n是否保存=是\r\n[账号]\r\n账号=abc\r\n"));
        // Unticked: only the flag changes, the account stays in the file.
        QVERIFY(Settings::writeRememberedAccount(m_path, false, "xyz"));
        QCOMPARE(readBytes(m_path), gbk("[是否保存]\r\n是否保存=否\r\n[账号]\r\n账号=abc\r\n"));
        QCOMPARE(Settings::readRememberedAccount(m_path).remember, false);
        QVERIFY(Settings::writeRememberedAccount(m_path, true, gbk("张三")));
        QCOMPARE(readBytes(m_path), gbk("[是否保存]\r\n是否保存=是\r\n[账号]\r\n账号=张三\r\n"));
    }

    void forgetFirstWritesOnlyTheFlag()
    {
        // With no earlier file and the flag off, the account given is not written, so the file
        // holds the save section alone.
        QVERIFY(Settings::writeRememberedAccount(m_path, false, "abc"));
        QCOMPARE(readBytes(m_path), gbk("[是否保存]\r\n是否保存=否\r\n"));
    }

    // Settings over 64 KiB are not read: the program starts with the defaults and leaves the file as it is.
    void oversizedFileIsLeftAlone()
    {
        // The padding alone is exactly 64 KiB, so the whole file is over the limit by the length
        // of the settings text in front of it.
        const QByteArray bytes
            = gbk("[是否保存]\r\n是否保存=是\r\n[账号]\r\n账号=abc\r\n") + QByteArray(64 * 1024, '\n');
        QVERIFY(writeBytes(m_path, bytes));
        const Settings::RememberedAccount remembered = Settings::readRememberedAccount(m_path);
        QVERIFY(!remembered.remember);
        QCOMPARE(remembered.account, Text());
        // The directory password falls back to its built-in default too, since the oversized file
        // is not read.
        QCOMPARE(Settings::directoryPassword(m_path), Text("pelvoru8164"));
        // Writing is refused rather than replacing the file, and the file keeps every byte.
        QVERIFY(!Settings::writeRememberedAccount(m_path, true, "xyz"));
        QCOMPARE(readBytes(m_path), bytes);
    }

    void failedWriteIsReported()
    {
        QString error;
        // The folder named in the path does not exist, so the write cannot succeed and must fill
        // the error out-parameter.
        QVERIFY(!Settings::writeRememberedAccount(m_dir.filePath("missing/M配置.ini"), true, "abc", &error));
        QVERIFY(!error.isEmpty());
    }

    void directoryPassword_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("no file") << QByteArray() << QByteArray("pelvoru8164");
        QTest::newRow("no key") << gbk("[是否保存]\r\n是否保存=是\r\n") << QByteArray("pelvoru8164");
        // An empty value counts as no key and gives the default; a set value comes back as
        // written, spaces and hyphen included.
        QTest::newRow("empty value") << gbk("[存储]\r\n目录口令=\r\n") << QByteArray("pelvoru8164");
        QTest::newRow("set") << gbk("[存储]\r\n目录口令=Other-Secret 1\r\n") << QByteArray("Other-Secret 1");
    }
    void directoryPassword()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, password);
        if (!content.isEmpty()) {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QCOMPARE(Settings::directoryPassword(m_path), password);
    }

    void clipboardClearSeconds_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("seconds");
        // Accepted values are plain digits from 0 to 86400, with blanks around the key and the
        // value trimmed. A sign of either kind, a unit, a value past the limit or one past int's
        // range all give the default of 30.
        QTest::newRow("no file") << QByteArray() << 30;
        QTest::newRow("no key") << gbk("[存储]\r\n目录口令=x\r\n") << 30;
        QTest::newRow("empty value") << gbk("[剪贴板]\r\n清除秒数=\r\n") << 30;
        QTest::newRow("set") << gbk("[剪贴板]\r\n清除秒数=12\r\n") << 12;
        QTest::newRow("zero turns clearing off") << gbk("[剪贴板]\r\n清除秒数=0\r\n") << 0;
        QTest::newRow("blanks around") << gbk("[剪贴板]\r\n清除秒数 =  45 \r\n") << 45;
        QTest::newRow("negative") << gbk("[剪贴板]\r\n清除秒数=-5\r\n") << 30;
        QTest::newRow("not a number") << gbk("[剪贴板]\r\n清除秒数=10s\r\n") << 30;
        QTest::newRow("plus sign") << gbk("[剪贴板]\r\n清除秒数=+10\r\n") << 30;
        QTest::newRow("largest") << gbk("[剪贴板]\r\n清除秒数=86400\r\n") << 86400;
        QTest::newRow("too large") << gbk("[剪贴板]\r\n清除秒数=86401\r\n") << 30;
        QTest::newRow("overflows int") << gbk("[剪贴板]\r\n清除秒数=99999999999\r\n") << 30;
    }
    void clipboardClearSeconds()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, seconds);
        if (!content.isEmpty()) {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QCOMPARE(Settings::clipboardClearSeconds(m_path), seconds);
    }

    void lockDelayMs_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("ms");
        // Minutes become milliseconds at 60000 each, so 0.05 gives 3000 and .5 gives 30000. 1440
        // minutes gives 86400000 and is the largest accepted. Anything else that fails, including
        // exponent forms and a key in another section, gives the default of 600000.
        QTest::newRow("no file") << QByteArray() << qint64(600000);
        QTest::newRow("empty value") << gbk("[安全]\r\n锁定分钟=\r\n") << qint64(600000);
        QTest::newRow("whole minutes") << gbk("[安全]\r\n锁定分钟=3\r\n") << qint64(180000);
        QTest::newRow("zero never locks") << gbk("[安全]\r\n锁定分钟=0\r\n") << qint64(0);
        QTest::newRow("a fraction") << gbk("[安全]\r\n锁定分钟=0.05\r\n") << qint64(3000);
        QTest::newRow("leading point") << gbk("[安全]\r\n锁定分钟=.5\r\n") << qint64(30000);
        QTest::newRow("largest") << gbk("[安全]\r\n锁定分钟=1440\r\n") << qint64(86400000);
        QTest::newRow("too large") << gbk("[安全]\r\n锁定分钟=1441\r\n") << qint64(600000);
        QTest::newRow("negative") << gbk("[安全]\r\n锁定分钟=-1\r\n") << qint64(600000);
        QTest::newRow("two points") << gbk("[安全]\r\n锁定分钟=1.2.3\r\n") << qint64(600000);
        QTest::newRow("exponent") << gbk("[安全]\r\n锁定分钟=1e1\r\n") << qint64(600000);
        QTest::newRow("only a point") << gbk("[安全]\r\n锁定分钟=.\r\n") << qint64(600000);
        QTest::newRow("other section") << gbk("[剪贴板]\r\n锁定分钟=2\r\n") << qint64(600000);
    }
    void lockDelayMs()
    {
        QFETCH(QByteArray, content);
        QFETCH(qint64, ms);
        if (!content.isEmpty()) {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QCOMPARE(Settings::lockDelayMs(m_path), ms);
    }

private:
    // Created once with the test object, so every test shares this folder; m_path is refreshed in
    // init.
    QTemporaryDir m_dir;
    QString m_path;
};

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestSettings)
#include "TestSettings.moc"
