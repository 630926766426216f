// SPDX-License-Identifier: GPL-3.0-or-later

// 关于 through the real book window: reached by the title bar's button (found by its accessible name) and by F1,
// it names the version, the licence, the third-party components and where the source is, shows the licence's whole
// text, and ends by 确定, Esc and its close control without touching the book.
#include "accounts/AccountOperations.h"
#include "core/Gbk.h"
#include "gui/AboutDialog.h"
#include "gui/RecordBookWindow.h"
#include "widgets/TitleBar.h"

#include "support/TestEnvironment.h"
#include "support/WindowTestHelpers.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace
{
    RecordBookWindow* registerAndOpenBook()
    {
        AccountOperations::prepareAccountDirectory();
        const Text password = Gbk::encode(QString::fromLatin1(bookPassword()));
        if (!AccountOperations::registerAccount("abc", password, password).succeeded()) {
            return nullptr;
        }
        return openBook();
    }

    // What the dialog showed, read while it was open.
    struct Seen {
        bool shown = false;
        QString heading, version, licence, source, caption, list, licenceText, switchBack;
        bool okHasFocus = false;
    };

    // Runs `look` on 关于 once it is the modal window, then ends it with `end`; gives up after ten seconds.
    void whenAboutOpens(const std::function<void(AboutDialog*)>& look, const std::function<void(AboutDialog*)>& end)
    {
        auto* timer = new QTimer;
        auto* started = new QElapsedTimer;
        started->start();
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [=] {
            auto* dialog = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
            if ((!dialog || !dialog->isVisible()) && started->elapsed() < 10000) {
                return;
            }
            timer->stop();
            timer->deleteLater();
            delete started;
            if (dialog) {
                look(dialog);
                end(dialog);
            }
        });
        timer->start();
    }

    // The accessible object of this name and role under `root`, searched depth first.
    QAccessibleInterface* findAccessible(QAccessibleInterface* root, const QString& name, QAccessible::Role role)
    {
        if (!root) {
            return nullptr;
        }
        if (root->role() == role && root->text(QAccessible::Name) == name) {
            return root;
        }
        for (int i = 0; i < root->childCount(); ++i) {
            if (QAccessibleInterface* found = findAccessible(root->child(i), name, role)) {
                return found;
            }
        }
        return nullptr;
    }

    QString projectLicence()
    {
        QFile file(QStringLiteral(TAVRINEL_SOURCE_DIR "/LICENSE"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
} // namespace

class TestAboutDialog : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { closeAllWindows(); }

    // Opened by the title bar's button, pressed through accessibility as a screen reader would; everything it
    // says is read while it is open, the licence's whole text after 许可证全文, and the list again after 第三方组件.
    void showsVersionLicenceComponentsAndSource()
    {
        TestEnvironment env;
        RecordBookWindow* book = registerAndOpenBook();
        QVERIFY(book);
        QToolButton* about = book->titleBar()->aboutButton();
        QVERIFY(about->isVisible());
        QAccessibleInterface* button
            = findAccessible(QAccessible::queryAccessibleInterface(book), QStringLiteral("关于"), QAccessible::Button);
        QVERIFY2(button, "no button named 关于 in the book window");
        QVERIFY(button->actionInterface());

        Seen seen;
        int result = -1;
        whenAboutOpens(
            [&](AboutDialog* dialog) {
                seen.shown = true;
                seen.heading = dialog->titleBar()->title();
                seen.version = dialog->versionLabel()->text();
                seen.licence = dialog->licenceLabel()->text();
                seen.source = dialog->sourceLabel()->text();
                seen.caption = dialog->textArea()->accessibleName();
                seen.list = dialog->textArea()->toPlainText();
                seen.okHasFocus = dialog->focusWidget() == dialog->okButton();
                QTest::mouseClick(dialog->switchButton(), Qt::LeftButton);
                seen.licenceText = dialog->textArea()->toPlainText();
                QTest::mouseClick(dialog->switchButton(), Qt::LeftButton);
                seen.switchBack = dialog->textArea()->toPlainText();
            },
            [&](AboutDialog* dialog) {
                QObject::connect(dialog, &QDialog::finished, [&](int r) { result = r; });
                QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
            });
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

        QVERIFY(seen.shown);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(seen.heading, QStringLiteral("关于"));
        QVERIFY2(seen.version.contains(QStringLiteral(TAVRINEL_PROJECT_VERSION)), qPrintable(seen.version));
        QVERIFY2(seen.licence.contains(QStringLiteral("GPL-3.0-or-later")), qPrintable(seen.licence));
        QVERIFY(seen.licence.contains(QStringLiteral("不提供任何担保")));
        const QString address = QStringLiteral(TAVRINEL_TEST_SOURCE_ADDRESS);
        if (address.isEmpty()) {
            QVERIFY2(seen.source.contains(QStringLiteral("未设定")), qPrintable(seen.source));
        } else {
            QVERIFY2(seen.source.contains(address), qPrintable(seen.source));
        }
        QCOMPARE(seen.caption, QStringLiteral("第三方组件及其许可证"));
        for (const char* part : { "Qt", "LGPL-3.0", "libsodium", "ISC" }) {
            QVERIFY2(seen.list.contains(QLatin1String(part)), part);
        }
        QVERIFY(seen.okHasFocus);
        QCOMPARE(seen.licenceText, projectLicence());
        QVERIFY(seen.licenceText.contains(QStringLiteral("Version 3, 29 June 2007")));
        QCOMPARE(seen.switchBack, seen.list);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(WindowFlow::instance().window(WindowKind::RecordBook), book);
    }

    // F1 opens it from the keyboard; Esc, 确定 and the close control each end it, and the book goes on.
    void opensByF1AndEndsEveryWay_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc") << QStringLiteral("Esc");
        QTest::newRow("Enter on 确定") << QStringLiteral("Enter");
        QTest::newRow("close control") << QStringLiteral("close");
    }
    void opensByF1AndEndsEveryWay()
    {
        QFETCH(QString, how);
        TestEnvironment env;
        RecordBookWindow* book = registerAndOpenBook();
        QVERIFY(book);
        QTRY_VERIFY(book->isActiveWindow());
        QPointer<AboutDialog> opened;
        bool shown = false;
        whenAboutOpens(
            [&](AboutDialog* dialog) {
                opened = dialog;
                shown = true;
            },
            [&](AboutDialog* dialog) {
                if (how == QLatin1String("Esc")) {
                    QTest::keyClick(dialog, Qt::Key_Escape);
                } else if (how == QLatin1String("Enter")) {
                    QTest::keyClick(dialog->okButton(), Qt::Key_Return);
                } else {
                    QTest::mouseClick(dialog->titleBar()->closeButton(), Qt::LeftButton);
                }
            });
        QTest::keyClick(book, Qt::Key_F1);
        QVERIFY(shown);
        QVERIFY(opened.isNull()); // ended, and gone with the command
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(book->isVisible());
        QCOMPARE(WindowFlow::instance().window(WindowKind::RecordBook), book);
    }

    // Only the book window offers it: the title bars of the other windows and of boxes stay as they were.
    void onlyTheBookHasIt()
    {
        TestEnvironment env;
        WindowFlow& windows = WindowFlow::instance();
        SkinnedWindow* login = windows.openWindow(WindowKind::Login);
        QVERIFY(login);
        QVERIFY(!login->titleBar()->aboutButton()->isVisible());
        QVERIFY(!login->titleBar()->aboutButton()->isVisibleTo(login));
        AboutDialog dialog;
        QVERIFY(!dialog.titleBar()->aboutButton()->isVisibleTo(&dialog));
    }
};

QTEST_MAIN(TestAboutDialog)
#include "TestAboutDialog.moc"
