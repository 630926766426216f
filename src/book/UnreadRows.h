// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

class PersonalStore;

// The book opens empty until 读取: until then a save would replace rows of the store the table never
// showed. This tells whether the store's rows have reached the table since sign-in, and how many a save
// would replace unseen.
class UnreadRows
{
public:
    enum Answer { Load = 1, SaveAnyway = 2, Cancel = 3 }; // the buttons of the question, in order

    // The table was given the store's rows: by a load of the store itself, or by a save of the table.
    void setRead() { m_read = true; }
    bool isRead() const { return m_read; }

    // The rows a save would replace unseen: none once read, nor when the store is empty or cannot be read
    // (the save itself then says why). Reads and opens the store, but takes nothing as loaded.
    int count(PersonalStore& store) const;

    static QString question(int unread, int tableRows);
    static const QStringList& buttons();

private:
    bool m_read = false;
};
