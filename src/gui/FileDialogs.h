// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// The export (save) and import (open) dialogs of the record book: the exchange text file first, CSV beside it.
namespace FileDialogs
{
    // The text filter entry, described as 文本文件（*.txt） with the pattern *.txt.
    QString filter();
    // The CSV filter entry, described as CSV 文件（*.csv） with the pattern *.csv.
    QString csvFilter();

    void configureExportDialog(QFileDialog& dialog, const QString& directory);
    void configureImportDialog(QFileDialog& dialog, const QString& directory);

    // The chosen file's full path, or an empty string when the user cancelled.
    QString chooseExportFile(QWidget* parent, const QString& directory);
    QString chooseImportFile(QWidget* parent, const QString& directory);
} // namespace FileDialogs
