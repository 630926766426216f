// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/TitleBar.h"

#include "widgets/Skin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace
{
    enum class Glyph { About, Minimise, Close };

    // The icon holds two pixmaps: Normal and Active. Only the Close glyph switches to white for
    // Active; the other glyphs use the dark colour in both.
    QIcon glyphIcon(Glyph glyph, const QSize& size)
    {
        QIcon icon;
        // Dark on the light bar; white on the red hover and pressed looks of the close button.
        const QColor colours[] = { QColor(0x2a, 0x3b, 0x52), Qt::white };
        const QIcon::Mode modes[] = { QIcon::Normal, QIcon::Active };
        for (int i = 0; i < 2; ++i) {
            QPixmap pixmap(size);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(colours[glyph == Glyph::Close ? i : 0], 1.6));
            // For a 28 × 20 button the centre is (14, 10), so the minimise line runs from x 9 to
            // 19 at y 13.
            const QPointF c(size.width() / 2.0, size.height() / 2.0);
            if (glyph == Glyph::About) {
                QFont font = Skin::titleFont();
                font.setBold(true);
                p.setFont(font);
                p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, QStringLiteral("?"));
            } else if (glyph == Glyph::Minimise) {
                p.drawLine(QPointF(c.x() - 5, c.y() + 3), QPointF(c.x() + 5, c.y() + 3));
            } else {
                // The cross is two 9 × 9 px diagonals through the centre. For the 39 px close
                // button it spans x 15 to 24.
                p.drawLine(QPointF(c.x() - 4.5, c.y() - 4.5), QPointF(c.x() + 4.5, c.y() + 4.5));
                p.drawLine(QPointF(c.x() - 4.5, c.y() + 4.5), QPointF(c.x() + 4.5, c.y() - 4.5));
            }
            // The painter must end before the pixmap is handed to the icon.
            p.end();
            icon.addPixmap(pixmap, modes[i]);
        }
        return icon;
    }

    // The icon is as large as the button, so the glyph is drawn at the button's full size. NoFocus
    // keeps Tab and Enter on the window's own controls.
    QToolButton* makeButton(QWidget* parent, const QString& objectName, const QString& name, Glyph glyph, int width)
    {
        auto* button = new QToolButton(parent);
        button->setObjectName(objectName);
        button->setAccessibleName(name);
        button->setToolTip(name);
        button->setFixedSize(width, 20);
        button->setIconSize(QSize(width, 20));
        button->setIcon(glyphIcon(glyph, QSize(width, 20)));
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(true);
        return button;
    }
} // namespace

TitleBar::TitleBar(QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_about(makeButton(this, QStringLiteral("titleBarAbout"), QStringLiteral("关于"), Glyph::About, 28))
    , m_minimise(makeButton(this, QStringLiteral("titleBarMinimise"), QStringLiteral("最小化"), Glyph::Minimise, 28))
    , m_close(makeButton(this, QStringLiteral("titleBarClose"), QStringLiteral("关闭"), Glyph::Close, 39))
{
    // A plain QWidget subclass paints a stylesheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(Height);
    setFont(Skin::titleFont());

    m_icon->setObjectName(QStringLiteral("titleBarIcon"));
    m_icon->setAccessibleName(QStringLiteral("图标"));
    // The 109 × 128 image is scaled to fit 16 × 19 with its aspect ratio kept. Width governs,
    // because 16/109 is smaller than 19/128.
    m_icon->setPixmap(Skin::iconImage().scaled(16, 19, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_icon->setFixedSize(18, 20);
    m_title->setObjectName(QStringLiteral("titleBarTitle"));
    m_title->setTextFormat(Qt::PlainText);

    auto* layout = new QHBoxLayout(this);
    // The right margin is 1 px, so the close button sits almost against the window edge.
    layout->setContentsMargins(8, 0, 1, 0);
    layout->setSpacing(6);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    // The title's stretch of 1 takes all spare width, which pushes the button group to the right.
    layout->addWidget(m_title, 1, Qt::AlignVCenter);
    // The caption buttons hang from the top edge, side by side, as on the classic skins.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(m_about);
    buttons->addWidget(m_minimise);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    layout->setAlignment(buttons, Qt::AlignTop | Qt::AlignRight);

    // The about button stays hidden until setAboutVisible(true).
    m_about->hide();
    connect(m_about, &QToolButton::clicked, this, &TitleBar::aboutClicked);
    connect(m_minimise, &QToolButton::clicked, this, &TitleBar::minimiseClicked);
    connect(m_close, &QToolButton::clicked, this, &TitleBar::closeClicked);
}

void TitleBar::setTitle(const QString& title)
{
    // A heading may carry a Windows line break; the label wants a plain one.
    m_titleText = title;
    // m_titleText and the accessible names keep the heading exactly as given; only the shown text
    // has its line breaks changed.
    QString shown = title;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_title->setText(shown);
    m_title->setAccessibleName(title);
    setAccessibleName(title);
}

QString TitleBar::title() const
{
    return m_titleText;
}

void TitleBar::setMinimiseVisible(bool visible)
{
    m_minimise->setVisible(visible);
}

void TitleBar::setAboutVisible(bool visible)
{
    m_about->setVisible(visible);
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    // The offset is the pointer's distance from the window frame's top-left corner. A press at
    // (500, 300) on a window at (400, 280) gives (100, 20).
    if (event->button() == Qt::LeftButton && window()->isWindow()) {
        m_dragging = true;
        m_dragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    }
    QWidget::mousePressEvent(event);
}

void TitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        // Using the example offset, moving the pointer to (600, 350) moves the window to (500,
        // 330), keeping the grabbed point under the pointer.
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
    }
    QWidget::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Dragging ends only on a left release. A move without the left button held does nothing,
        // even if the flag is still set.
        m_dragging = false;
    }
    QWidget::mouseReleaseEvent(event);
}
