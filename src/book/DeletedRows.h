// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "book/RecordTableModel.h"
#include "core/Text.h"

#include <QList>

// The rows of the last delete or clear, each with its place and its real password, so that one undo
// puts them back where they were. A delete or clear that removes nothing leaves the kept rows alone.
class DeletedRows
{
public:
    DeletedRows() = default;
    ~DeletedRows();
    DeletedRows(const DeletedRows&) = delete;
    DeletedRows& operator=(const DeletedRows&) = delete;

    // Before a delete: the marked rows. Before a clear: every row. In hiding mode a row's password
    // cell shows the mask, and its real password is taken from the list.
    void keepMarked(const RecordTableModel& table, const QList<Text>& hiddenPasswords, bool hiding);
    void keepAll(const RecordTableModel& table, const QList<Text>& hiddenPasswords, bool hiding);

    bool isEmpty() const { return m_rows.isEmpty(); }
    int count() const { return static_cast<int>(m_rows.size()); }
    // The place of the first kept row; 0 when none is kept.
    int firstPlace() const { return m_rows.isEmpty() ? 0 : m_rows.first().place; }

    // Puts the kept rows back in their places and numbers every row again; in hiding mode each comes
    // back masked, its password in the list at its place. Forgets them; returns how many came back.
    int restore(RecordTableModel& table, QList<Text>& hiddenPasswords, bool hiding);
    // Forgets the kept rows, overwriting their texts first.
    void forget();

private:
    void keep(const RecordTableModel& table, const QList<Text>& hiddenPasswords, bool hiding, bool markedOnly);

    struct Kept {
        int place;
        RecordTableModel::RowTexts cells; // the password cell holds the real password
    };
    QList<Kept> m_rows;
};
