// SPDX-License-Identifier: GPL-3.0-or-later

// Renders each window of the program to a PNG for the README, in a throw-away run directory.
#include "accounts/AccountOperations.h"
#include "core/Gbk.h"
#include "core/RunDirectory.h"
#include "gui/AppState.h"
#include "gui/LoginWindow.h"
#include "gui/RecordBookWindow.h"
#include "gui/RecordTableView.h"
#include "gui/WindowFlow.h"
#include "store/StoreFormat.h"
#include "widgets/EditBox.h"
#include "widgets/NoticeBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <sodium.h>

// The program opens the login, register, record book and notice windows and grabs each one into
// PNGs in the output directory.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The first argument, if given, is the output directory; otherwise output goes to "docs".
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(outDir);
    // The run directory is temporary, so any account store written during the run is removed on
    // exit.
    QTemporaryDir runDir;
    RunDirectory::set(runDir.path());
    // The minimum libsodium password-hashing cost keeps account setup and login fast.
    StoreFormat::setKdfCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);

    AppState& state = appState();
    // With zero-length frames and every notice box answered with 1, no transition or dialog waits
    // on the user.
    state.services.frameMs = 0;
    state.services.showNoticeBox = [](const NoticeRequest&) { return 1; };
    WindowFlow& windows = WindowFlow::instance();

    auto* login = static_cast<LoginWindow*>(windows.openWindow(WindowKind::Login));
    login->accountBox()->setText(QStringLiteral("张三"));
    login->passwordBox()->setText(QStringLiteral("secret"));
    login->grab().save(outDir + QStringLiteral("/login.png"));

    windows.openWindow(WindowKind::Register)->grab().save(outDir + QStringLiteral("/register.png"));
    // Processing events lets the close finish before the next window opens.
    windows.closeWindow(WindowKind::Register);
    QCoreApplication::processEvents();

    // The session is opened with the same name and password typed into the login window, with the
    // name GBK-encoded.
    Session session
        = AccountOperations::openSession(Gbk::encode(QStringLiteral("张三")), SecureBytes::fromByteArray("secret"));
    auto* book = static_cast<RecordBookWindow*>(windows.openWindow(WindowKind::RecordBook, &session));
    book->findChild<QCheckBox*>(QStringLiteral("选择框EX1显示密码"))->click();
    const char* sample[][8] = {
        { "游戏", "player01", "p@ss-01", "13800000000", "a@example.com", "110101199001011234", "张三",
            "www.example.com" },
        { "邮箱", "zhangsan", "mail-pw", "", "zhangsan@example.com", "", "", "https://mail.example.com" },
        { "论坛", "zs_forum", "forum-pw", "13900000000", "", "", "", "bbs.example.com" },
    };
    for (const auto& row : sample) {
        book->addRecordRow();
        // Each new row is addressed by the row count after it is added, and the eight sample
        // fields fill columns 2 to 9.
        const int r = book->table()->rowCount();
        for (int c = 0; c < 8; ++c) {
            book->table()->setCellText(r, c + 2, Gbk::encode(QString::fromUtf8(row[c])));
        }
    }
    book->findChild<QCheckBox*>(QStringLiteral("选择框EX1显示密码"))->click();
    book->grab().save(outDir + QStringLiteral("/recordbook.png"));
    // The screen as it shows the book: its available area, the book placed and sized on it.
    if (const QScreen* screen = book->screen()) {
        const QRect area = screen->availableGeometry();
        const qreal ratio = book->devicePixelRatioF();
        // The image is sized in device pixels, with its ratio set so the painter works in logical
        // coordinates. For example, a 1920x1040 area at ratio 1.5 becomes 2880x1560.
        QImage picture((QSizeF(area.size()) * ratio).toSize(), QImage::Format_RGB32);
        picture.setDevicePixelRatio(ratio);
        picture.fill(QColor(0x3a, 0x5f, 0x85));
        QPainter painter(&picture);
        // The book's position is made relative to the available area's top-left corner, so it
        // lands where it sits on screen.
        painter.drawPixmap(book->pos() - area.topLeft(), book->grab());
        painter.end();
        // The file name carries the logical size of the available area.
        picture.save(outDir + QStringLiteral("/recordbook-%1x%2.png").arg(area.width()).arg(area.height()));
    }

    NoticeBox box(
        NoticeRequest { QStringLiteral("提示 :"), QStringLiteral("登录成功"), { QStringLiteral("确认") }, 1, 3000 },
        1000);
    box.show();
    // Processing events lets the notice box lay out and paint before it is grabbed.
    QCoreApplication::processEvents();
    box.grab().save(outDir + QStringLiteral("/notice.png"));
    box.close();

    return 0;
}
