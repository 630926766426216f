// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Gbk.h"
#include "widgets/EditBox.h"
#include "widgets/Skin.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace
{
    // A shown window holding one focused box.
    struct Fixture {
        // The window is sized and filled before it is shown; the closing end(false) puts the
        // cursor after the starting text without selecting it, so later input is appended, which
        // is why pasting "abc123" into a box holding "x" gives "xabc123".
        explicit Fixture(int flags, const QString& text = {}, bool skinned = false)
        {
            window.resize(240, 60);
            box = new EditBox(&window);
            box->setGeometry(10, 10, 200, 30);
            box->setInputFlags(flags);
            // setText is not filtered by the flags, so every fixture starts with exactly the given
            // text, whatever the flags refuse.
            box->setText(text);
            // The skin is applied before show(), so the box is first drawn skinned; maskedDisplay
            // relies on this for its skinned rows.
            if (skinned) {
                Skin::applyTo(&window);
            }
            window.show();
            window.activateWindow();
            box->setFocus();
            box->end(false);
        }
        QWidget window;
        EditBox* box;
    };

    // Types each character as a key; keys QTest cannot name carry just their text, as an IME-less
    // keyboard layout would send them.
    void type(EditBox* box, const QString& text)
    {
        for (QChar c : text) {
            if (c.unicode() < 128) {
                // For ASCII, keyClick with a char lets QTest derive the key from the character and
                // use the character itself as the event's text.
                QTest::keyClick(box, c.toLatin1());
            } else {
                // With Key_unknown, any refusal, such as the Chinese character under 42 in
                // typing_data, has to come from the event's text alone.
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    }

    void commitFromInputMethod(EditBox* box, const QString& text)
    {
        // A commit with no preedit text offers the whole string at once, which is why
        // inputMethodCommit_data expects "ab中" to be refused as a whole under 42 rather than
        // leaving "ab".
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(box, &event);
    }

    // Opens the box's context menu and triggers the named standard action (edit-paste, edit-copy, ...).
    bool triggerMenuAction(EditBox* box, const QString& name)
    {
        // The menu must open without blocking: if the box ran it modally, sendEvent would return
        // only after it closed, activePopupWidget would then be null, and the caller's QVERIFY
        // would see false.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(box, &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            return false;
        }
        // Every action with a matching object name is triggered; a name that matches nothing still
        // returns true, so callers judge the result by the box's text or the clipboard.
        for (QAction* action : menu->actions()) {
            if (action->objectName() == name) {
                action->trigger();
            }
        }
        // Closing the menu afterwards keeps no popup open into later rows.
        menu->close();
        return true;
    }
} // namespace

class TestEditBox : public QObject
{
    Q_OBJECT
private slots:
    void typing_data();
    void typing();
    void pasting_data();
    void pasting();
    void inputMethodCommit_data();
    void inputMethodCommit();
    void textFromCodeIsNotFiltered();
    void foldsCapitals_data();
    void foldsCapitals();
    void noTyping_data();
    void noTyping();
    void maskedDisplay_data();
    void maskedDisplay();
    void clipboard_data();
    void clipboard();
    void keyEvents_data();
    void keyEvents();
    void maskCharacter_data();
    void maskCharacter();
    void gbkText();
};

// Each typed character is judged alone: under 42 "aBc1D" keeps "ac1", dropping only B and D, and
// under 64 the minus, exclamation mark and hash go while the full stop and blank stay.
void TestEditBox::typing_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("42 refuses a capital") << 42 << "A"
                                          << "";
    QTest::newRow("42 takes small letters, digits, blank, full stop") << 42 << "ab 1.9"
                                                                      << "ab 1.9";
    QTest::newRow("42 keeps the rest of a mixed typing") << 42 << "aBc1D"
                                                         << "ac1";
    QTest::newRow("42 refuses a Chinese character") << 42 << "中a"
                                                    << "a";
    QTest::newRow("0 takes anything") << 0 << "aB.-1 中"
                                      << "aB.-1 中";
    QTest::newRow("2 takes capitals and Chinese") << 2 << "aBC中"
                                                  << "aBC中";
    QTest::newRow("4 small letters") << 4 << "aB1z"
                                     << "B1";
    QTest::newRow("16 digits") << 16 << "a1b2"
                               << "ab";
    QTest::newRow("64 symbols but not full stop or blank") << 64 << "a-b!.c d#"
                                                           << "ab.c d";
    QTest::newRow("128 full stop") << 128 << "a.b c"
                                   << "ab c";
    QTest::newRow("256 blank") << 256 << "a b.c"
                               << "ab.c";
    // Flag 1 refuses every typed character, yet noTyping shows the keys still reach keyEvent.
    QTest::newRow("1 nothing can be typed") << 1 << "abc"
                                            << "";
}

void TestEditBox::typing()
{
    QFETCH(int, flags);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    // The fixture starts empty here, so the box text is exactly what was kept.
    Fixture f(flags);
    type(f.box, typed);
    QCOMPARE(f.box->text(), expected);
}

// Unlike typing, a paste is taken whole or not at all: "abC123" under 42 leaves just "x", where
// typing the same characters would keep "ab123".
void TestEditBox::pasting_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<QString>("expected");

    QTest::newRow("42 small letters and digits, keys") << 42 << "abc123" << false << "xabc123";
    QTest::newRow("42 with a capital, keys") << 42 << "abC123" << false << "x";
    QTest::newRow("42 with a capital, menu") << 42 << "abC123" << true << "x";
    QTest::newRow("42 small letters and digits, menu") << 42 << "abc123" << true << "xabc123";
    QTest::newRow("42 with Chinese") << 42 << "ab中1" << false << "x";
    QTest::newRow("2 anything") << 2 << "AB中" << false << "xAB中";
    // Flag 1024 refuses the paste outright, here of plain small letters.
    QTest::newRow("1024 refuses pasting") << 1024 << "abc" << false << "x";
}

void TestEditBox::pasting()
{
    QFETCH(int, flags);
    QFETCH(QString, clipboard);
    QFETCH(bool, fromMenu);
    QFETCH(QString, expected);

    Fixture f(flags, QStringLiteral("x"));
    // The clipboard is set before either route, so the key route and the context menu's edit-paste
    // action read the same text.
    QApplication::clipboard()->setText(clipboard);
    if (fromMenu) {
        QVERIFY(triggerMenuAction(f.box, QStringLiteral("edit-paste")));
    } else {
        QTest::keyClick(f.box, Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(f.box->text(), expected);
}

// A commit is judged like a paste, as a whole: one refused character under 42 refuses "ab中"
// entirely, while 0 and 2 take the Chinese text.
void TestEditBox::inputMethodCommit_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("committed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("42 refuses Chinese") << 42 << "中"
                                        << "x";
    QTest::newRow("42 refuses the whole text") << 42 << "ab中"
                                               << "x";
    QTest::newRow("42 takes small letters") << 42 << "ab"
                                            << "xab";
    QTest::newRow("2 takes Chinese") << 2 << "中文"
                                     << "x中文";
    QTest::newRow("0 takes Chinese") << 0 << "中文"
                                     << "x中文";
}

void TestEditBox::inputMethodCommit()
{
    QFETCH(int, flags);
    QFETCH(QString, committed);
    QFETCH(QString, expected);

    Fixture f(flags, QStringLiteral("x"));
    commitFromInputMethod(f.box, committed);
    QCOMPARE(f.box->text(), expected);
}

// Each row names the route the input takes, and every route must fold capitals; refusing
// double-byte characters still applies, so typed "A中b" drops only the Chinese character while
// pasted "Ab中" is refused whole.
void TestEditBox::foldsCapitals_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("typed") << "keys"
                           << "Secret12"
                           << "xsecret12";
    QTest::newRow("typed, Chinese still refused") << "keys"
                                                  << "A中b"
                                                  << "xab";
    QTest::newRow("pasted by key") << "paste"
                                   << "Secret12"
                                   << "xsecret12";
    QTest::newRow("pasted from the menu") << "menu"
                                          << "Secret12"
                                          << "xsecret12";
    QTest::newRow("pasted with Chinese: refused whole") << "paste"
                                                        << "Ab中"
                                                        << "x";
    QTest::newRow("from an input method") << "input method"
                                          << "ABC"
                                          << "xabc";
    // Unlike the flag filtering, folding applies to text set from code too: "XY-Z" becomes "xy-z",
    // with no "x" before it because setText replaces the text.
    QTest::newRow("set from code") << "code"
                                   << "XY-Z"
                                   << "xy-z";
}

// The registration and 修改密码 boxes: a capital letter is taken as its small letter, however it comes.
void TestEditBox::foldsCapitals()
{
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    // Folding is switched on after the fixture, so it does not touch the starting text; the Masked
    // flag is what the displayText check below relies on.
    Fixture f(EditBox::Masked | EditBox::RefuseDoubleByte, QStringLiteral("x"));
    f.box->setFoldsCapitals(true);
    if (how == QStringLiteral("keys")) {
        type(f.box, input);
    } else if (how == QStringLiteral("code")) {
        f.box->setText(input);
    } else if (how == QStringLiteral("input method")) {
        commitFromInputMethod(f.box, input);
    } else {
        QApplication::clipboard()->setText(input);
        if (how == QStringLiteral("menu")) {
            QVERIFY(triggerMenuAction(f.box, QStringLiteral("edit-paste")));
        } else {
            QTest::keyClick(f.box, Qt::Key_V, Qt::ControlModifier);
        }
    }
    QCOMPARE(f.box->text(), expected);
    // One mask character for each character taken: "Secret12" shows eight, after the "x".
    QCOMPARE(f.box->displayText(), QString(expected.size(), QLatin1Char('*')));
    // gbkText must equal the GBK bytes of the folded text, so callers reading the box in GBK get
    // the small letters too.
    QCOMPARE(f.box->gbkText(), Gbk::encode(expected));
}

void TestEditBox::textFromCodeIsNotFiltered()
{
    // Flag 42 refuses capitals and Chinese when typed, yet setText stores "AB中" exactly as given.
    Fixture f(42);
    f.box->setText(QStringLiteral("AB中"));
    QCOMPARE(f.box->text(), QStringLiteral("AB中"));
    // The refused text from code does not open the box to more refused typing.
    type(f.box, QStringLiteral("Ca"));
    QCOMPARE(f.box->text(), QStringLiteral("AB中a"));
    // setGbkText is unfiltered too, and it replaces the whole text rather than appending, giving
    // "XY".
    f.box->setGbkText(Gbk::encode(QStringLiteral("XY")));
    QCOMPARE(f.box->text(), QStringLiteral("XY"));
}

// Row 0 traces as follows: Backspace removes the c from "abc", Home moves to the start, Delete
// removes the a, leaving "b", and Return emits returnPressed once; under 1 the text stays and
// nothing is emitted.
void TestEditBox::noTyping_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("returnPressed");

    QTest::newRow("1 ignores Backspace, Delete and Enter") << 1 << "abc" << 0;
    QTest::newRow("0 edits") << 0 << "b" << 1;
}

void TestEditBox::noTyping()
{
    QFETCH(int, flags);
    QFETCH(QString, expected);
    QFETCH(int, returnPressed);

    Fixture f(flags, QStringLiteral("abc"));
    QSignalSpy returns(f.box, &QLineEdit::returnPressed);
    QSignalSpy keys(f.box, &EditBox::keyEvent);
    QTest::keyClick(f.box, Qt::Key_Backspace);
    QTest::keyClick(f.box, Qt::Key_Home);
    QTest::keyClick(f.box, Qt::Key_Delete);
    QTest::keyClick(f.box, Qt::Key_Return);
    QCOMPARE(f.box->text(), expected);
    QCOMPARE(returns.count(), returnPressed);
    QCOMPARE(keys.count(), 8); // the keys still reach the key event, down and up
}

// An empty mask string falls back to '*', as maskCharacter_data shows; under 42 typed "abC1" gives
// three mask characters because the C is refused; a double-byte mask repeats as a whole character
// in a skinned window too.
void TestEditBox::maskedDisplay_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("skinned");

    QTest::newRow("2 masks every character") << 2 << ""
                                             << "aB中"
                                             << "***" << false;
    QTest::newRow("42 masks what it takes") << 42 << "*"
                                            << "abC1"
                                            << "***" << false;
    QTest::newRow("another mask") << 2 << "#"
                                  << "ab"
                                  << "##" << false;
    QTest::newRow("another mask in a skinned window") << 2 << "#"
                                                      << "ab"
                                                      << "##" << true;
    QTest::newRow("double-byte mask in a skinned window") << 2 << "密"
                                                          << "abc"
                                                          << "密密密" << true;
    // With 0 the mask is set but unused, so the typed text shows as it is.
    QTest::newRow("0 shows the text") << 0 << "*"
                                      << "aB"
                                      << "aB" << false;
}

void TestEditBox::maskedDisplay()
{
    QFETCH(int, flags);
    QFETCH(QString, mask);
    QFETCH(QString, typed);
    QFETCH(QString, display);
    QFETCH(bool, skinned);

    Fixture f(flags, {}, skinned);
    f.box->setMaskCharacter(mask);
    type(f.box, typed);
    QCOMPARE(f.box->displayText(), display);

    // The accessible value must be as long as the display and, when masked, hold none of the real
    // characters, so a screen reader gets the masked form and never the text.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(f.box);
    QVERIFY(accessible);
    const QString value = accessible->text(QAccessible::Value);
    QCOMPARE(value.size(), display.size());
    if (flags & EditBox::Masked) {
        for (QChar c : f.box->text()) {
            QVERIFY2(!value.contains(c), qPrintable(value));
        }
    }
}

// Each row starts with "secret" in the box, all selected, and "keep" on the clipboard. A masked
// box neither copies nor cuts, by keys or menu, so both stay unchanged. Flags 2048 and 4096 refuse
// copying and cutting. With 0, copying fills the clipboard and cutting also empties the box.
void TestEditBox::clipboard_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("text");

    QTest::newRow("masked, Ctrl+C") << 2 << "Ctrl+C"
                                    << "keep"
                                    << "secret";
    QTest::newRow("masked, Ctrl+X") << 2 << "Ctrl+X"
                                    << "keep"
                                    << "secret";
    QTest::newRow("masked, menu copy") << 2 << "edit-copy"
                                       << "keep"
                                       << "secret";
    QTest::newRow("masked, menu cut") << 2 << "edit-cut"
                                      << "keep"
                                      << "secret";
    QTest::newRow("copying refused") << 2048 << "Ctrl+C"
                                     << "keep"
                                     << "secret";
    QTest::newRow("cutting refused") << 4096 << "Ctrl+X"
                                     << "keep"
                                     << "secret";
    QTest::newRow("plain, Ctrl+C") << 0 << "Ctrl+C"
                                   << "secret"
                                   << "secret";
    QTest::newRow("plain, Ctrl+X") << 0 << "Ctrl+X"
                                   << "secret"
                                   << "";
}

void TestEditBox::clipboard()
{
    QFETCH(int, flags);
    QFETCH(QString, route);
    QFETCH(QString, clipboard);
    QFETCH(QString, text);

    Fixture f(flags, QStringLiteral("secret"));
    // The clipboard is set after the fixture, so each row starts from the same known text; any
    // route that copies nothing leaves "keep" there.
    QApplication::clipboard()->setText(QStringLiteral("keep"));
    f.box->selectAll();
    if (route.startsWith(QLatin1String("Ctrl+"))) {
        // QKeySequence parses route text such as "Ctrl+C" into the shortcut; routes not starting
        // with Ctrl+ name a menu action instead.
        QTest::keySequence(f.box, QKeySequence(route));
    } else {
        QVERIFY(triggerMenuAction(f.box, route));
    }
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    QCOMPARE(f.box->text(), text);
}

// keyEvent carries a number for the key and a down flag; the number follows the key rather than
// the text, so Return and keypad Enter both give 13, and the A key with text "a" gives 65.
void TestEditBox::keyEvents_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("virtualKey");

    QTest::newRow("Return") << int(Qt::Key_Return) << "\r" << 13;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << "\r" << 13;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "" << 8;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << "" << 46;
    QTest::newRow("small a") << int(Qt::Key_A) << "a" << 65;
    QTest::newRow("Z") << int(Qt::Key_Z) << "Z" << 90;
    QTest::newRow("0") << int(Qt::Key_0) << "0" << 48;
    QTest::newRow("9") << int(Qt::Key_9) << "9" << 57;
    QTest::newRow("full stop") << int(Qt::Key_Period) << "." << 190;
}

void TestEditBox::keyEvents()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, virtualKey);

    Fixture f(0);
    QSignalSpy keys(f.box, &EditBox::keyEvent);
    QTest::sendKeyEvent(QTest::Click, f.box, Qt::Key(key), text, Qt::NoModifier);
    // A click is a press and then a release, so there are two signals with the same number, the
    // first with flag 1 and the second with flag 0.
    QCOMPARE(keys.count(), 2);
    QCOMPARE(keys.at(0), QVariantList({ virtualKey, 1 }));
    QCOMPARE(keys.at(1), QVariantList({ virtualKey, 0 }));
}

// The mask keeps at most two bytes of its GBK form: "ab" fits, "abc" loses the c, "密x" keeps only
// the double-byte character, and "a密" keeps "a" because one byte plus two would make three; empty
// becomes "*".
void TestEditBox::maskCharacter_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("kept");

    QTest::newRow("empty stands for *") << ""
                                        << "*";
    QTest::newRow("two single-byte") << "ab"
                                     << "ab";
    QTest::newRow("third byte dropped") << "abc"
                                        << "ab";
    QTest::newRow("one double-byte") << "密x"
                                     << "密";
    QTest::newRow("double-byte after single-byte does not fit") << "a密"
                                                                << "a";
    QTest::newRow("one character") << "#"
                                   << "#";
}

void TestEditBox::maskCharacter()
{
    QFETCH(QString, given);
    QFETCH(QString, kept);

    EditBox box;
    box.setMaskCharacter(given);
    QCOMPARE(box.maskCharacter(), kept);
    // Only the first kept character is repeated, so a kept "ab" shows "xyz" as "aaa".
    box.setInputFlags(EditBox::Masked);
    box.setText(QStringLiteral("xyz"));
    QCOMPARE(box.displayText(), QString(3, kept.at(0)));
}

void TestEditBox::gbkText()
{
    EditBox box;
    // Four characters encode to six bytes: two for each Chinese character and one each for a and
    // 1.
    const Text bytes = Gbk::encode(QStringLiteral("账户a1"));
    QCOMPARE(bytes.size(), 6);
    // setGbkText decodes and gbkText encodes again, so the bytes must survive a round trip through
    // the box.
    box.setGbkText(bytes);
    QCOMPARE(box.text(), QStringLiteral("账户a1"));
    QCOMPARE(box.gbkText(), bytes);
}

QTEST_MAIN(TestEditBox)
#include "TestEditBox.moc"
