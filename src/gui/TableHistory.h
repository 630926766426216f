// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QUndoStack;
class RecordTableModel;
class TableChange;

// The record table's one undo history: Qt's QUndoStack over the changes the book's commands make
// (book/TableChange). What each change does and undoes is the book's; QUndoStack is part of QtGui, which the
// core library does not link, so the stack itself lives here. The history is "clean" where the table holds
// what the store holds: after a save, or a load into an empty table, and wherever undo or redo lead back there.
class TableHistory : public QObject
{
    Q_OBJECT
public:
    explicit TableHistory(RecordTableModel& table, QObject* parent = nullptr);
    ~TableHistory() override;

    // Takes a change the table has already been through; a null change (nothing changed) is ignored.
    void record(std::unique_ptr<TableChange> change);
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    // The undo item's text: "撤销" and the name of the change it undoes ("撤销编辑"); "撤销" when none.
    QString undoText() const;

    bool isClean() const;
    void setClean();
    // Forgets every change; the table is clean where it stands.
    void clear();
    QUndoStack* stack() const { return m_stack; }

private:
    RecordTableModel& m_table;
    QUndoStack* m_stack;
};
