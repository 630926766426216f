// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

class QAbstractItemModel;

// Whether the table holds changes that its store does not have.
//
// The table is "modified" once a row has been added or removed or a cell's text written since the
// window opened, since the last successful save, or since the last successful load into an empty
// table (the table then holds exactly the stored records). A load into a table that already has rows
// leaves it modified, since the table now differs from the store. Selection marks do not count.
// Password hiding on and off rewrites the password cells but not what a save would write: the book
// window keeps the flag as it was around it (see Scope).
class ChangeTracker : public QObject
{
    Q_OBJECT
public:
    explicit ChangeTracker(QAbstractItemModel* model, QObject* parent = nullptr);

    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    // Keeps the flag as it was when the scope began: for commands that rewrite cells without
    // changing the book's content.
    class Scope
    {
    public:
        explicit Scope(ChangeTracker& tracker)
            : m_tracker(tracker)
            , m_was(tracker.isModified())
        {
        }
        ~Scope() { m_tracker.setModified(m_was); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ChangeTracker& m_tracker;
        bool m_was;
    };

private:
    bool m_modified = false;
};
