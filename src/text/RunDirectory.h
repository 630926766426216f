#pragma once

#include <QString>

// The folder that holds the program's files: the executable's folder in production,
// a temporary folder in tests.
class RunDirectory
{
public:
    static QString path();
    static void set(const QString& path);
    // The run directory joined with a file name.
    static QString file(const QString& name);
};
