// SPDX-License-Identifier: GPL-3.0-or-later

// Writes the skin's window icon as a square PNG for the desktop entry, so the package carries the same picture.
#include "widgets/Skin.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: tavrinel_icon OUTPUT.png\n", stderr);
        return 2;
    }
    const QPixmap icon = Skin::iconImage();
    const int side = qMax(icon.width(), icon.height());
    QImage square(side, side, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawPixmap((side - icon.width()) / 2, (side - icon.height()) / 2, icon);
    painter.end();
    return square.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
