// SPDX-License-Identifier: GPL-3.0-or-later

// Accounts from and to other programs' CSV files through the book window's 导入 and 导出.
#include "core/Gbk.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"

#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

namespace
{

    void clickButton(RecordBookWindow* book, const char* name)
    {
        // A missing button fails the check with its object name, and then no click is made.
        auto* button = book->findChild<QPushButton*>(QString::fromUtf8(name));
        QVERIFY2(button, name);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void writeAll(const QString& path, const QByteArray& bytes)
    {
        // WriteOnly truncates any earlier content. The file is closed when f goes out of scope,
        // before the import reads it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray readAll(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened reads as "<unreadable>", so a comparison against real
        // content fails instead of matching empty bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
} // namespace

class TestRecordBookCsv : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { closeAllWindows(); }

    // A known export comes in without a question, masked in hiding mode, after the rows there; the end tells
    // how many rows came in and the columns that did not.
    void knownExportImportsAtOnce()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        // The upper-case .CSV name is still taken as CSV. The quoted "p,1" keeps its comma, and
        // the lines end in CRLF.
        const QString path = env.path("Chrome 密码.CSV");
        writeAll(path,
            QStringLiteral("name,url,username,password,note\r\n微博,https://weibo.com/,张三,\"p,1\",x\r\n"
                           "qq.com,https://qq.com/,12345,p2,\r\n")
                .toUtf8());
        // The fake file dialog returns this path. Notices are cleared so that only the import's
        // messages are counted; a single summary body means no question was asked.
        env.fakes.importChoices = { path };
        env.fakes.notices.clear();
        clickButton(book, "按钮EX1导入账号密码");
        QCOMPARE(env.fakes.bodies(), QStringList { QStringLiteral("已导入 2 行\n以下列没有导入：“note”") });
        RecordTableView* view = book->table();
        QCOMPARE(view->rowCount(), 2);
        QCOMPARE(view->getCellText(1, 2), Gbk::encode(QStringLiteral("微博")));
        QCOMPARE(view->getCellText(1, 3), Gbk::encode(QStringLiteral("张三")));
        // The book is opened without switching hiding off, so imported passwords show as the mask
        // while realPasswords still reads "p,1" and "p2". The url lands in column 9.
        QCOMPARE(shownText(view, 1, 4), QStringLiteral("***********"));
        QCOMPARE(view->getCellText(2, 9), QByteArray("https://qq.com/"));
        QCOMPARE(realPasswords(book), (QList<Text> { "p,1", "p2" }));
        QVERIFY(book->hasUnsavedChanges());
    }

    // A title row we do not know asks first, showing what each column fills.
    void unknownTitlesAsk_data()
    {
        // Answer 1 picks 导入, 2 picks 取消导入, and 0 stands for closing the box. Only an import adds a
        // row and a second notice, the summary.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("rows");
        QTest::newRow("import") << 1 << 1;
        QTest::newRow("cancel import") << 2 << 0;
        QTest::newRow("close the box") << 0 << 0;
    }
    void unknownTitlesAsk()
    {
        QFETCH(int, answer);
        QFETCH(int, rows);
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        writeAll(env.path("other.csv"), "Title,Phone,Password\nmail,123,secret\n");
        env.fakes.importChoices = { env.path("other.csv") };
        env.fakes.answers = { answer };
        env.fakes.notices.clear();
        clickButton(book, "按钮EX1导入账号密码");
        QCOMPARE(env.fakes.notices.size(), rows > 0 ? 2 : 1);
        QCOMPARE(env.fakes.notices.first().heading, QStringLiteral("提示"));
        QVERIFY(env.fakes.notices.first().body.contains(QStringLiteral("“Phone” → （不导入）")));
        if (rows > 0) {
            QCOMPARE(env.fakes.notices.last().body, QStringLiteral("已导入 1 行\n以下列没有导入：“Phone”"));
        }
        QCOMPARE(env.fakes.notices.first().buttons, (QStringList { "导入", "取消导入" }));
        QCOMPARE(book->table()->rowCount(), rows);
        if (rows > 0) {
            // The Password title fills column 4. Phone is not imported, so column 5 stays empty.
            QCOMPARE(book->table()->getCellText(1, 4), QByteArray("secret"));
            QCOMPARE(book->table()->getCellText(1, 5), QByteArray());
        }
    }

    void badFileIsRefusedWithItsReason()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        writeAll(env.path("bad.csv"), "name,password\n\"a,b\n");
        env.fakes.importChoices = { env.path("bad.csv") };
        env.fakes.notices.clear();
        clickButton(book, "按钮EX1导入账号密码");
        QCOMPARE(env.fakes.notices.size(), 1);
        QCOMPARE(env.fakes.notices.first().heading, QStringLiteral("告警 :"));
        QCOMPARE(env.fakes.notices.first().body, QStringLiteral("导入失败：第 2 行的引号没有闭合"));
        QCOMPARE(book->table()->rowCount(), 0);
        QVERIFY(!book->hasUnsavedChanges());
    }

    // A name ending in .csv writes CSV: no question about "--", which CSV carries; back in whole.
    void exportWritesCsvByItsName()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        clickButton(book, "按钮EX1新建");
        RecordTableView* view = book->table();
        view->setCellText(1, 2, Gbk::encode(QStringLiteral("邮箱")));
        // The password holds "--". A .csv export asks only the clear-text question, then reports
        // the row count and the native path.
        view->setCellText(1, 4, "pa--ss-");
        const QString path = env.path("out.csv");
        env.fakes.exportChoices = { path };
        env.fakes.notices.clear();
        clickButton(book, "按钮EX1导出账号密码");
        QCOMPARE(env.fakes.bodies().size(), 2); // the clear-text question, then what was written where
        QCOMPARE(env.fakes.bodies().last(), QStringLiteral("已导出 1 行到：\n%1").arg(QDir::toNativeSeparators(path)));
        // The file starts with the UTF-8 byte-order mark followed by the quoted title row.
        QVERIFY(readAll(path).startsWith(QStringLiteral("\xFEFF\"账号类别\",\"账号\",\"密码\"").toUtf8()));

        // Importing the file back appends row 2, whose columns 2 through 10 must equal row 1 byte
        // for byte.
        env.fakes.importChoices = { path };
        clickButton(book, "按钮EX1导入账号密码");
        QCOMPARE(view->rowCount(), 2);
        for (int c = 2; c <= 10; ++c) {
            QCOMPARE(view->getCellText(2, c), view->getCellText(1, c));
        }

        // A path inside a folder that does not exist cannot be written, so the last notice reports
        // the failure.
        env.fakes.exportChoices = { env.path("missing-folder/out.csv") };
        clickButton(book, "按钮EX1导出账号密码");
        QCOMPARE(env.fakes.notices.last().body, QStringLiteral("导出失败：无法写入该文件"));
    }

    // A cell whose bytes are no text cannot come back from UTF-8: asked first, nothing written on cancel.
    void exportAsksBeforeChangingACell()
    {
        TestEnvironment env;
        RecordBookWindow* book = openBook();
        setHiding(book, false);
        clickButton(book, "按钮EX1新建");
        // The bytes 0xFF 0x80 are not GBK text, so the export stops at a second question before
        // writing anything.
        book->table()->setCellText(1, 3, "\xff\x80");
        const QString path = env.path("out.csv");
        env.fakes.exportChoices = { path };
        env.fakes.answers = { 1, 2 }; // 继续导出 to the clear-text question, 取消导出 to this one
        env.fakes.notices.clear();
        clickButton(book, "按钮EX1导出账号密码");
        QCOMPARE(env.fakes.bodies().size(), 2);
        QCOMPARE(env.fakes.bodies().last(),
            QStringLiteral("第1行“账号”中含有不是 GBK 文字的字节，写入 CSV 文件后导入时无法原样恢复。是否仍然导出？"));
        QCOMPARE(env.fakes.notices.last().buttons, (QStringList { "仍然导出", "取消导出" }));
        // After 取消导出 the export file was never created.
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_MAIN(TestRecordBookCsv)
#include "TestRecordBookCsv.moc"
