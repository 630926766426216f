// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QToolButton;

// The skinned title bar along the top of a frameless window: icon, title, minimise and close buttons, and where a
// window asks for it, a "关于" button before them.
class TitleBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Height = 30;

    explicit TitleBar(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setMinimiseVisible(bool visible);
    void setAboutVisible(bool visible);

    QLabel* titleLabel() const { return m_title; }
    QToolButton* aboutButton() const { return m_about; }
    QToolButton* minimiseButton() const { return m_minimise; }
    QToolButton* closeButton() const { return m_close; }

signals:
    void aboutClicked();
    void minimiseClicked();
    void closeClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_titleText;
    QLabel* m_icon;
    QLabel* m_title;
    QToolButton* m_about;
    QToolButton* m_minimise;
    QToolButton* m_close;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
