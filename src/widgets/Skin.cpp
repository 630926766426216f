// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/Skin.h"

#include "widgets/TitleBar.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>
#include <QWidget>

QFont Skin::titleFont()
{
    QFont font;
    // Windows: SimSun, or Microsoft YaHei where the SimSun feature is not installed; Linux: Noto CJK.
    font.setFamilies({ QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Microsoft YaHei"),
        QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC") });
    // The layouts are in pixels and their captions are measured for a 12-pixel 宋体.
    font.setPixelSize(12);
    return font;
}

QString Skin::styleSheet()
{
    // Rules select by class name, so one sheet set on a window styles that window and all of its
    // descendants. The title bar's close button is picked out by its object name, titleBarClose.
    return QStringLiteral(
        "SkinnedWindow, NoticeBox { background: #f4f7fb; border: 1px solid #7f93ad; }"
        "TitleBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e8f0fa, stop:1 #cfdcec);"
        "  border-bottom: 1px solid #a9b8cc; }"
        "TitleBar QLabel { color: #17263a; background: transparent; }"
        "TitleBar QToolButton { border: none; background: transparent; }"
        "TitleBar QToolButton:hover { background: #dbe6f3; }"
        "TitleBar QToolButton:pressed { background: #b9cbe1; }"
        "TitleBar QToolButton#titleBarClose:hover { background: #e0534a; }"
        "TitleBar QToolButton#titleBarClose:pressed { background: #b8352d; }"
        "QLabel { color: black; }"
        "QPushButton { color: black; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff,"
        "  stop:1 #e3e9f1); border: 1px solid #8fa1b8; border-radius: 3px; padding: 2px 8px; }"
        "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4faff, stop:1 #cfe4f8);"
        "  border-color: #5f8fc4; }"
        "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #bcd5ee,"
        "  stop:1 #dbe8f5); border-color: #3f6fa4; padding-top: 3px; padding-bottom: 1px; }"
        "QPushButton:focus { border-color: #3f78b8; }"
        "QPushButton:disabled { color: #9aa3ad; background: #eef0f2; border-color: #c3c9d0; }"
        "QLineEdit { background: white; color: black; border: 1px solid #9aabc0; border-radius: 2px;"
        "  padding: 0px 3px; selection-background-color: #3f78b8; }"
        "QLineEdit:focus { border-color: #3f78b8; }"
        "QLineEdit:disabled { background: #eef0f2; color: #9aa3ad; }"
        // No rule for the box itself: the style draws it, with a tick when checked, enabled or not.
        "QCheckBox { color: black; spacing: 4px; }"
        "QCheckBox:disabled { color: #9aa3ad; }");
}

void Skin::applyTo(QWidget* window)
{
    // A null window is ignored.
    if (!window) {
        return;
    }
    // Without this attribute, a plain QWidget subclass does not paint the style sheet's background
    // and border.
    window->setAttribute(Qt::WA_StyledBackground);
    window->setStyleSheet(styleSheet());
    window->setWindowIcon(windowIcon());
    const QFont font = titleFont();
    // Fonts are set only on the children that exist now, so a window must be built before this
    // call. Widgets added later keep their own font.
    const auto buttons = window->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        button->setFont(font);
    }
    const auto labels = window->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        label->setFont(font);
    }
    const auto bars = window->findChildren<TitleBar*>();
    for (TitleBar* bar : bars) {
        bar->setFont(font);
    }
}

namespace
{
    QPixmap drawIcon()
    {
        // Drawn at a fixed 109 by 128 pixels on a transparent background; QIcon scales it for each
        // use.
        QImage image(109, 128, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);

        // A closed book with a key on its cover.
        QLinearGradient cover(0, 0, 109, 128);
        cover.setColorAt(0, QColor(0x3f, 0x78, 0xb8));
        cover.setColorAt(1, QColor(0x1f, 0x46, 0x78));
        p.setPen(QPen(QColor(0x17, 0x2f, 0x52), 3));
        p.setBrush(QColor(0xf2, 0xee, 0xe2));
        // The pages are drawn first, offset right and down, so the cover drawn over them leaves
        // their edge showing.
        p.drawRoundedRect(QRectF(16, 10, 86, 112), 6, 6);
        p.setBrush(cover);
        p.drawRoundedRect(QRectF(6, 4, 86, 112), 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x17, 0x2f, 0x52));
        // A dark strip along the cover's left side stands for the spine.
        p.drawRect(QRectF(6, 4, 12, 112));

        p.setBrush(QColor(0xf5, 0xc5, 0x42));
        p.setPen(QPen(QColor(0x8a, 0x62, 0x0c), 2));
        p.drawEllipse(QPointF(54, 40), 16, 16);
        QPainterPath shaft;
        shaft.addRect(QRectF(50, 54, 8, 50));
        shaft.addRect(QRectF(58, 82, 12, 7));
        shaft.addRect(QRectF(58, 95, 9, 7));
        // The shaft and teeth are merged into one outline, so the pen draws no edges where the
        // rectangles meet.
        p.drawPath(shaft.simplified());
        p.setBrush(QColor(0x1f, 0x46, 0x78));
        p.setPen(Qt::NoPen);
        // The hole in the key's head, in the colour the cover's gradient ends in.
        p.drawEllipse(QPointF(54, 36), 5, 5);
        p.end();
        return QPixmap::fromImage(std::move(image));
    }
} // namespace

QPixmap Skin::iconImage()
{
    // Every window shows it twice, in its title bar and as its window icon: drawn once.
    const QString key = QStringLiteral("Skin::iconImage");
    QPixmap pixmap;
    // QPixmapCache may drop the entry at any time. A miss just draws the icon again and puts it
    // back.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = drawIcon();
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QIcon Skin::windowIcon()
{
    // The icon is built from the single drawn size, which QIcon scales as needed.
    return QIcon(iconImage());
}
