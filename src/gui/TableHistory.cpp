// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/TableHistory.h"

#include "book/TableChange.h"

#include <QUndoStack>

namespace
{
    // One step of the stack: a change already made when it is pushed, so the push's own redo is skipped.
    class Step : public QUndoCommand
    {
    public:
        // The step owns the change; its text, the change's name, is what undoText puts after 撤销.
        Step(RecordTableModel& table, std::unique_ptr<TableChange> change)
            : m_table(table)
            , m_change(std::move(change))
        {
            setText(m_change->name());
        }
        void undo() override { m_change->undo(m_table); }
        // push calls redo at once; that first call only marks the step as pushed, and each later
        // redo, after an undo, applies the change again.
        void redo() override
        {
            if (m_pushed) {
                m_change->redo(m_table);
            }
            m_pushed = true;
        }

    private:
        RecordTableModel& m_table;
        std::unique_ptr<TableChange> m_change;
        bool m_pushed = false;
    };
} // namespace

// The stack is a child of this object and is deleted with it; the table is held by reference and
// must outlive the history.
TableHistory::TableHistory(RecordTableModel& table, QObject* parent)
    : QObject(parent)
    , m_table(table)
    , m_stack(new QUndoStack(this))
{
}

TableHistory::~TableHistory() = default;

void TableHistory::record(std::unique_ptr<TableChange> change)
{
    if (change) {
        // Pushing after some undos drops the steps that could still have been redone.
        m_stack->push(new Step(m_table, std::move(change)));
    }
}

void TableHistory::undo()
{
    m_stack->undo();
}

void TableHistory::redo()
{
    m_stack->redo();
}

bool TableHistory::canUndo() const
{
    return m_stack->canUndo();
}

bool TableHistory::canRedo() const
{
    return m_stack->canRedo();
}

QString TableHistory::undoText() const
{
    return QStringLiteral("撤销") + m_stack->undoText();
}

bool TableHistory::isClean() const
{
    return m_stack->isClean();
}

void TableHistory::setClean()
{
    m_stack->setClean();
}

void TableHistory::clear()
{
    m_stack->clear();
}
