// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Tests that need a second process made by fork() or a FIFO, both POSIX only. On Windows each such test skips
// (SKIP_WITHOUT_POSIX at its start) and the stand-ins below only let its code compile; the second copy of the
// program is tested there across real processes in TestFileLock.
#include <QTest>

#ifdef _WIN32
#include <csignal>
#include <sys/types.h>

#define SKIP_WITHOUT_POSIX() QSKIP("needs fork() or a FIFO, which Windows has not")
#ifndef SIGKILL
#define SIGKILL 9
#endif
#define WIFEXITED(status) ((void)(status), false)
#define WEXITSTATUS(status) (status)
#define WIFSIGNALED(status) ((void)(status), false)
#define WTERMSIG(status) (status)
#define WNOHANG 1
inline pid_t fork()
{
    return -1;
}
inline pid_t waitpid(pid_t, int*, int)
{
    return -1;
}
inline int kill(pid_t, int)
{
    return -1;
}
inline int mkfifo(const char*, int)
{
    return -1;
}
inline int symlink(const char*, const char*)
{
    return -1;
}
inline unsigned alarm(unsigned)
{
    return 0;
}
#else
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#define SKIP_WITHOUT_POSIX()
#endif
