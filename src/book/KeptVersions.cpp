// SPDX-License-Identifier: GPL-3.0-or-later

#include "book/KeptVersions.h"

#include "store/PersonalStore.h"

#include <QFileInfo>

QList<KeptVersions::Version> KeptVersions::list(PersonalStore& store)
{
    QList<Version> versions;
    for (int n = 1; n <= StoreFile::kKeptVersions; ++n) {
        const QFileInfo file(store.versionPath(n));
        if (!file.exists()) {
            continue;
        }
        Version version;
        version.number = n;
        version.saved = file.lastModified();
        version.opened = store.rowCount(n, &version.rows);
        versions.append(version);
    }
    return versions;
}

KeptVersions::Choice KeptVersions::choice(const QList<Version>& versions)
{
    Choice choice;
    if (versions.isEmpty()) {
        choice.body = QStringLiteral("还没有较早版本：每次保存时，保存前的内容会留作较早版本（最多三个）。");
        choice.buttons = QStringList { QStringLiteral("确认") };
        return choice;
    }
    QStringList lines { QStringLiteral("每次保存时，保存前的内容会留作较早版本。读取其中一个，它的行会加在表格之后，"
                                       "与读取相同；再保存即可换回它。") };
    for (const Version& version : versions) {
        const QString time = version.saved.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (version.opened == StoreError::None) {
            lines.append(QStringLiteral("版本 %1：%2 保存，%3 行").arg(version.number).arg(time).arg(version.rows));
            choice.buttons.append(QStringLiteral("读取版本 %1").arg(version.number));
            choice.numbers.append(version.number);
        } else {
            lines.append(QStringLiteral("版本 %1：%2 保存，无法打开").arg(version.number).arg(time));
        }
    }
    choice.buttons.append(QStringLiteral("取消"));
    choice.body = lines.join(QLatin1Char('\n'));
    return choice;
}
