// SPDX-License-Identifier: GPL-3.0-or-later

#include "gui/FileDialogs.h"

#include <QFileDialog>

namespace
{
    QString csvDescription()
    {
        return QStringLiteral("CSV 文件（*.csv）");
    }

    void configureCommon(QFileDialog& dialog, const QString& directory)
    {
        // Qt's own dialog behaves the same on every platform and under test.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        // Each description already names its pattern: Qt would show it a second time after it.
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setNameFilters({ FileDialogs::filter(), FileDialogs::csvFilter() });
        dialog.selectNameFilter(FileDialogs::filter());
        dialog.setDirectory(directory);
        dialog.selectFile(QString());
    }

    QString run(QFileDialog& dialog)
    {
        const int result = dialog.exec();
        // Without a window manager nothing gives the keyboard back to the window the dialog was over.
        if (QWidget* parent = dialog.parentWidget()) {
            parent->window()->activateWindow();
        }
        return result == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }
} // namespace

namespace FileDialogs
{
    QString filter()
    {
        return QStringLiteral("文本文件（*.txt） (*.txt)");
    }

    QString csvFilter()
    {
        return csvDescription() + QStringLiteral(" (*.csv)");
    }

    void configureExportDialog(QFileDialog& dialog, const QString& directory)
    {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        configureCommon(dialog, directory);
        // A name typed without a suffix gets the chosen filter's: the suffix decides the format written.
        // The dialog names the chosen filter by its shown description, without the pattern.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& chosen) {
            const bool csv = chosen == csvFilter() || chosen == csvDescription();
            dialog.setDefaultSuffix(csv ? QStringLiteral("csv") : QStringLiteral("txt"));
        });
    }

    void configureImportDialog(QFileDialog& dialog, const QString& directory)
    {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QString());
        configureCommon(dialog, directory);
    }

    QString chooseExportFile(QWidget* parent, const QString& directory)
    {
        QFileDialog dialog(parent);
        configureExportDialog(dialog, directory);
        return run(dialog);
    }

    QString chooseImportFile(QWidget* parent, const QString& directory)
    {
        QFileDialog dialog(parent);
        configureImportDialog(dialog, directory);
        return run(dialog);
    }
} // namespace FileDialogs
