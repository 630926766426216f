// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/FileDialogs.h"
#include "gui/QtTranslation.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace
{
    // Runs step on the modal widget of type T once it is open; a failed step rejects it so nothing hangs.
    template <typename T> void whenOpen(std::function<void(T*)> step)
    {
        QTimer::singleShot(0, qApp, [step] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            // A zero-delay timer fires only once control reaches an event loop, which here is the
            // loop the modal dialog runs; so whenOpen must be called before the call that opens
            // the dialog and blocks until it closes.
            QVERIFY2(dialog, "the expected dialog is not open");
            step(dialog);
            // QVERIFY inside step only returns from step, so a failure shows up here as
            // currentTestFailed; rejecting the dialog ends its loop so the blocked call returns
            // and the test can report instead of waiting forever.
            if (QTest::currentTestFailed() && dialog->isVisible()) {
                dialog->reject();
            }
        });
    }

    // Finds the accept button of Qt's own dialog through its internal object names; returns
    // nullptr when there is no button box, as with a native dialog.
    QPushButton* acceptButton(QFileDialog* dialog)
    {
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (!buttons) {
            return nullptr;
        }
        // A save-mode dialog has a Save button and an open-mode one an Open button, so trying Save
        // first covers both kinds.
        QPushButton* accept = buttons->button(QDialogButtonBox::Save);
        return accept ? accept : buttons->button(QDialogButtonBox::Open);
    }

    // Replaces whatever is in the name field with name and returns the field, or nullptr if it is
    // not found, so callers can QVERIFY the result.
    QLineEdit* typeName(QFileDialog* dialog, const QString& name)
    {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit) {
            edit->clear();
            QTest::keyClicks(edit, name);
            // The name completer may have popped up; it would swallow the next click.
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
            }
        }
        return edit;
    }

    // Types a file name and presses the dialog's accept button (Save or Open).
    void typeAndAccept(QFileDialog* dialog, const QString& name)
    {
        QVERIFY(typeName(dialog, name));
        QPushButton* accept = acceptButton(dialog);
        QVERIFY(accept);
        // A disabled button ignores the click and would leave the dialog waiting; in open mode the
        // button stays disabled for a name that does not exist.
        QVERIFY(accept->isEnabled());
        QTest::mouseClick(accept, Qt::LeftButton);
    }
} // namespace

// QtTest runs the private slots in declaration order, calling init before each one and before each
// data row.
class TestFileDialogs : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void filterText();
    void configured_data();
    void configured();
    void cancelling_data();
    void cancelling();
    void exportAddsTheSuffix();
    void exportWithTheCsvFilterAddsItsSuffix();
    void exportAsksBeforeOverwriting();
    void importTakesOnlyAnExistingFile_data();
    void importTakesOnlyAnExistingFile();
    // Last: it leaves Qt's Chinese translation installed.
    void dialogsSpeakChinese();

private:
    // Deleting the previous QTemporaryDir on reset removes it with its files, so each test starts
    // in an empty directory.
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestFileDialogs::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestFileDialogs::filterText()
{
    // The description carries full-width brackets, and an ordinary " (*.txt)" pattern follows it
    // for Qt to parse.
    QCOMPARE(FileDialogs::filter(), QStringLiteral("文本文件（*.txt） (*.txt)"));
    QFileDialog dialog;
    // Forces Qt's widget dialog, whose parsed filters can be checked here.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(FileDialogs::filter());
    // Qt reads one pattern out of it: the full-width brackets belong to the description.
    QCOMPARE(dialog.nameFilters(), QStringList { FileDialogs::filter() });
}

void TestFileDialogs::configured_data()
{
    QTest::addColumn<bool>("save");
    // Enum values are stored as int so QFETCH and QCOMPARE deal only in plain integers.
    QTest::addColumn<int>("acceptMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QString>("suffix");

    QTest::newRow("export") << true << int(QFileDialog::AcceptSave) << int(QFileDialog::AnyFile) << "txt";
    QTest::newRow("import") << false << int(QFileDialog::AcceptOpen) << int(QFileDialog::ExistingFile) << "";
}

void TestFileDialogs::configured()
{
    QFETCH(bool, save);
    QFETCH(int, acceptMode);
    QFETCH(int, fileMode);
    QFETCH(QString, suffix);

    QFileDialog dialog;
    if (save) {
        FileDialogs::configureExportDialog(dialog, m_dir->path());
    } else {
        FileDialogs::configureImportDialog(dialog, m_dir->path());
    }
    QCOMPARE(int(dialog.acceptMode()), acceptMode);
    QCOMPARE(int(dialog.fileMode()), fileMode);
    QCOMPARE(dialog.defaultSuffix(), suffix);
    // Both filters are offered, the text one first and selected by default.
    QCOMPARE(dialog.nameFilters(), (QStringList { FileDialogs::filter(), FileDialogs::csvFilter() }));
    // The list shows each description once, without Qt's copy of its pattern after it.
    QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("文本文件（*.txt）"));
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    QCOMPARE(types->count(), 2);
    QCOMPARE(types->itemText(0), QStringLiteral("文本文件（*.txt）"));
    QCOMPARE(types->itemText(1), QStringLiteral("CSV 文件（*.csv）"));
    // Canonical paths on both sides, so a temporary directory reached through a symbolic link
    // still compares equal.
    QCOMPARE(QDir(dialog.directory()).canonicalPath(), QDir(m_dir->path()).canonicalPath());
    QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    QVERIFY(!dialog.testOption(QFileDialog::ReadOnly));
    // Overwrite confirmation must stay on; exportAsksBeforeOverwriting depends on it.
    QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    QVERIFY(edit->text().isEmpty());
}

void TestFileDialogs::cancelling_data()
{
    QTest::addColumn<bool>("save");

    QTest::newRow("export") << true;
    QTest::newRow("import") << false;
}

void TestFileDialogs::cancelling()
{
    QFETCH(bool, save);

    // a.txt exists, so in either mode the typed name would be accepted; an empty result can then
    // only come from the cancel.
    QFile existing(m_dir->filePath(QStringLiteral("a.txt")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    whenOpen<QFileDialog>([](QFileDialog* dialog) {
        QVERIFY(typeName(dialog, QStringLiteral("a.txt")));
        dialog->reject();
    });
    // The call blocks until the dialog closes, and the step registered above runs from inside it.
    const QString chosen = save ? FileDialogs::chooseExportFile(nullptr, m_dir->path())
                                : FileDialogs::chooseImportFile(nullptr, m_dir->path());
    QVERIFY(chosen.isEmpty());
}

void TestFileDialogs::exportAddsTheSuffix()
{
    // "accounts" is typed without an extension; the export dialog's default suffix makes it
    // "accounts.txt".
    whenOpen<QFileDialog>([](QFileDialog* dialog) { typeAndAccept(dialog, QStringLiteral("accounts")); });
    const QString chosen = FileDialogs::chooseExportFile(nullptr, m_dir->path());
    QCOMPARE(QFileInfo(chosen).absolutePath(), QFileInfo(m_dir->path()).absoluteFilePath());
    QCOMPARE(QFileInfo(chosen).fileName(), QStringLiteral("accounts.txt"));
}

void TestFileDialogs::exportWithTheCsvFilterAddsItsSuffix()
{
    QCOMPARE(FileDialogs::csvFilter(), QStringLiteral("CSV 文件（*.csv） (*.csv)"));
    whenOpen<QFileDialog>([](QFileDialog* dialog) {
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        // With focus on the combo, Down moves it from item 0 to item 1, the CSV entry, and the
        // dialog's selected filter follows.
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("CSV 文件（*.csv）"));
        typeAndAccept(dialog, QStringLiteral("accounts"));
    });
    const QString chosen = FileDialogs::chooseExportFile(nullptr, m_dir->path());
    // The suffix comes from the chosen filter, not from the txt default.
    QCOMPARE(QFileInfo(chosen).fileName(), QStringLiteral("accounts.csv"));
}

void TestFileDialogs::exportAsksBeforeOverwriting()
{
    // old.txt must exist for the overwrite question to appear.
    QFile existing(m_dir->filePath(QStringLiteral("old.txt")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    bool asked = false;
    whenOpen<QFileDialog>([&asked](QFileDialog* dialog) {
        // Registered before the click, because the click opens the message box modally and does
        // not return until it closes; the timer then fires inside the box's own loop.
        whenOpen<QMessageBox>([&asked](QMessageBox* question) {
            asked = true;
            question->button(QMessageBox::Yes)->click();
        });
        typeAndAccept(dialog, QStringLiteral("old.txt"));
    });
    const QString chosen = FileDialogs::chooseExportFile(nullptr, m_dir->path());
    // Without asked, a dialog that silently overwrote would also return old.txt.
    QVERIFY(asked);
    QCOMPARE(QFileInfo(chosen).fileName(), QStringLiteral("old.txt"));
}

void TestFileDialogs::importTakesOnlyAnExistingFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");

    QTest::newRow("existing file") << "book.txt" << true;
    QTest::newRow("missing file") << "missing.txt" << false;
}

void TestFileDialogs::importTakesOnlyAnExistingFile()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);

    // book.txt is created for both rows, so the missing row differs only in the name typed.
    QFile existing(m_dir->filePath(QStringLiteral("book.txt")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    bool warned = false;
    bool stayedOpen = false;
    // Captures by reference are sound because the lambda runs and finishes inside
    // chooseImportFile, while these locals are still alive.
    whenOpen<QFileDialog>([&](QFileDialog* dialog) {
        if (exists) {
            typeAndAccept(dialog, name);
            return;
        }
        // A name that does not exist is not taken: Open stays disabled, Enter brings a warning, the dialog stays.
        QLineEdit* edit = typeName(dialog, name);
        QVERIFY(edit);
        QVERIFY(!acceptButton(dialog)->isEnabled());
        whenOpen<QMessageBox>([&warned](QMessageBox* warning) {
            warned = true;
            warning->accept();
        });
        // Return on the field triggers the warning, whose modal loop runs the nested step;
        // stayedOpen is read after it is dismissed.
        QTest::keyClick(edit, Qt::Key_Return);
        stayedOpen = dialog->isVisible();
        // Rejecting ends the dialog so chooseImportFile can return.
        dialog->reject();
    });
    const QString chosen = FileDialogs::chooseImportFile(nullptr, m_dir->path());
    if (exists) {
        QCOMPARE(QFileInfo(chosen).canonicalFilePath(), QFileInfo(existing).canonicalFilePath());
    } else {
        QVERIFY(warned);
        QVERIFY(stayedOpen);
        QVERIFY(chosen.isEmpty());
    }
}

// Qt's own dialog in Chinese, like the rest of the program, whatever the system's language.
void TestFileDialogs::dialogsSpeakChinese()
{
    // Installed before the dialog is built, so its labels are created with the translation in
    // place.
    QVERIFY(QtTranslation::installChinese());
    QFileDialog dialog;
    FileDialogs::configureExportDialog(dialog, QDir::tempPath());
    const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    QVERIFY(lookIn);
    // Matches any character in the CJK Unified Ideographs block; the label's actual text is
    // printed on failure.
    QVERIFY2(lookIn->text().contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))),
        qPrintable(lookIn->text()));
    QVERIFY2(acceptButton(&dialog)->text().contains(QStringLiteral("保存")), qPrintable(acceptButton(&dialog)->text()));
}

QTEST_MAIN(TestFileDialogs)
#include "TestFileDialogs.moc"
