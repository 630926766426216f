// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/CellMarkLine.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QItemSelectionModel>

CellMarkLine::CellMarkLine(QAbstractItemView* table, QWidget* parent)
    : QLabel(parent)
    , m_table(table)
{
    setObjectName(QStringLiteral("标记说明"));
    setTextFormat(Qt::PlainText);
    setStyleSheet(QStringLiteral("QLabel { color: #c62828; }"));
    // A long reason is cut at the window's edge rather than widening it; the tip holds it whole.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QAbstractItemModel* model = table->model();
    // Any of these can change the current cell's reason or its row number: moving the current
    // cell, edited data, a reset, removed or inserted rows.
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this, &CellMarkLine::showCurrentMark);
    connect(model, &QAbstractItemModel::dataChanged, this, &CellMarkLine::showCurrentMark);
    connect(model, &QAbstractItemModel::modelReset, this, &CellMarkLine::showCurrentMark);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &CellMarkLine::showCurrentMark);
    connect(model, &QAbstractItemModel::rowsInserted, this, &CellMarkLine::showCurrentMark);
}

void CellMarkLine::showCurrentMark()
{
    const QModelIndex current = m_table->currentIndex();
    // With no current cell the reason is empty and so is the line.
    const QString reason = current.isValid() ? current.data(Qt::AccessibleDescriptionRole).toString() : QString();
    QString line;
    if (!reason.isEmpty()) {
        const QString title = m_table->model()->headerData(current.column(), Qt::Horizontal).toString();
        // Rows are shown counting from 1: model row 4 under the column title 金额 gives
        // 第5行“金额”：followed by the reason.
        line = QStringLiteral("第%1行“%2”：%3").arg(current.row() + 1).arg(title, reason);
    }
    // An unchanged line is left alone, so that screen readers do not hear it again on each
    // unrelated data change.
    if (line == text()) {
        return;
    }
    setText(line);
    setToolTip(line);
    setAccessibleName(line);
    // Screen readers are told the name changed so that they read the new line out.
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}
