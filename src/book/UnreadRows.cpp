// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/UnreadRows.h"

#include "store/PersonalStore.h"

int UnreadRows::count(PersonalStore& store) const
{
    int rows = 0;
    // m_read is tested first, so a book that has been read never opens the store; an empty store
    // or any error gives 0.
    if (m_read || store.rowCount(0, &rows) != StoreError::None) {
        return 0;
    }
    return rows;
}

QString UnreadRows::question(int unread, int tableRows)
{
    return QStringLiteral("数据文件中有 %1 行尚未读取。保存会用表中的 %2 行替换它们。").arg(unread).arg(tableRows);
}

const QStringList& UnreadRows::buttons()
{
    static const QStringList list { QStringLiteral("先读取"), QStringLiteral("仍然保存"), QStringLiteral("取消") };
    return list;
}
