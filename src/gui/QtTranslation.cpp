// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace QtTranslation
{
    bool installChinese()
    {
        // The program's own texts are Chinese whatever the system's language: Qt's must match them.
        auto* translator = new QTranslator(QCoreApplication::instance());
        // The Windows program carries it in its resources (":/translations").
        const QString folders[] = { QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
            QStringLiteral(":/translations") };
        for (const QString& folder : folders) {
            if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
                return QCoreApplication::installTranslator(translator);
            }
        }
        delete translator;
        return false;
    }
} // namespace QtTranslation
