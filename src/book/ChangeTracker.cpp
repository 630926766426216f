// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/ChangeTracker.h"

#include "book/RecordTableModel.h"

#include <QAbstractItemModel>

// Watches the model's signals from construction on; changes made before it is built are not seen.
ChangeTracker::ChangeTracker(QAbstractItemModel* model, QObject* parent)
    : QObject(parent)
{
    // Insertion, removal or reset sets the flag; nothing here clears it, only setModified does.
    const auto touched = [this] { m_modified = true; };
    connect(model, &QAbstractItemModel::rowsInserted, this, touched);
    connect(model, &QAbstractItemModel::rowsRemoved, this, touched);
    connect(model, &QAbstractItemModel::modelReset, this, touched);
    connect(model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            // A change of the selection mark alone is not a change of content.
            if (roles.size() == 1 && roles.first() == RecordTableModel::SelectedRole) {
                return;
            }
            m_modified = true;
        });
}
