// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/ProgramInfo.h"

#include "core/ProgramBuild.h"

#include <QFile>

namespace
{
    // Reads a file from Qt's resource system as UTF-8; an open failure yields an empty string, so
    // the caller shows nothing instead of failing.
    QString resourceText(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return QString(); // never: the build puts the file in
        }
        return QString::fromUtf8(file.readAll());
    }
} // namespace

QString ProgramInfo::version()
{
    // TAVRINEL_VERSION must be a string literal set by the build, since QStringLiteral takes only
    // a literal.
    return QStringLiteral(TAVRINEL_VERSION);
}

QString ProgramInfo::licenceNotice()
{
    return QStringLiteral("本程序是自由软件：你可以依照自由软件基金会发布的 GNU 通用公共许可证第 3 版，"
                          "或（由你选择）任何更新的版本（GPL-3.0-or-later），再发布和/或修改它。\n"
                          "发布本程序是希望它有用，但不提供任何担保，"
                          "甚至不含对适销性或特定用途适用性的默示担保。详见许可证全文。");
}

QString ProgramInfo::licenceText()
{
    return resourceText(QStringLiteral(":/about/LICENSE"));
}

QString ProgramInfo::thirdPartyList()
{
    return resourceText(QStringLiteral(":/about/THIRD-PARTY.txt"));
}

QString ProgramInfo::sourceLocation()
{
    const QString address = QString::fromUtf8(TAVRINEL_SOURCE_ADDRESS);
    // An empty build setting chooses the second text, which names who must supply the source.
    if (!address.isEmpty()) {
        return QStringLiteral("源代码：%1").arg(address);
    }
    return QStringLiteral("源代码：本版本构建时未设定源代码地址。依照上述许可证，"
                          "向你提供本程序的一方也须向你提供它的完整源代码。");
}
