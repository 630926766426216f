// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Text.h"

#include <QString>

// A Windows profile (INI) file read and written by section and key, with the semantics of the
// Windows profile calls the program relies on. Names and values are GBK bytes; the file keeps CR LF
// line ends. Each call reads the file afresh: the file is tiny and another copy of the program may
// have changed it.
//
// Reading: a missing file, section or key reads as empty. Section and key names match ignoring the
// letter case of ASCII letters (double-byte characters match exactly). The first section of a name
// counts, and its first key of a name. Blanks around names and values are ignored, a value in
// matching quotes loses them, lines starting with ';' are comments, LF-only line ends and a last
// line without line end are accepted.
//
// Writing: an existing key gets its value replaced and no other byte of the file changes. A missing
// key is added as "key=value" CR LF after the last non-blank line of its section; a missing section
// is added at the end of the file as "[section]" CR LF "key=value" CR LF, with no blank line before it
// (a last line without line end gets its CR LF first, or only the LF when it ends in a lone CR). The
// file is replaced atomically.
//
// A file over maxFileSize, or one that is not a regular file (a FIFO, a device), is neither read nor
// written: every key reads as empty and the file stays as it is.
class ProfileFile
{
public:
    static constexpr qint64 maxFileSize = 64 * 1024;

    static Text readKey(const QString& path, const Text& section, const Text& key);
    static bool writeKey(
        const QString& path, const Text& section, const Text& key, const Text& value, QString* errorString = nullptr);

    // The same rules on a file's bytes, without file access: readKey and writeKey are built on these.
    static Text readKeyFromBytes(const QByteArray& fileBytes, const Text& section, const Text& key);
    static QByteArray writeKeyToBytes(
        const QByteArray& fileBytes, const Text& section, const Text& key, const Text& value);
};
