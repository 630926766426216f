#include "app/ProcessHardening.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

void ProcessHardening::apply()
{
#ifdef Q_OS_LINUX
    // No core file, and no ptrace or /proc/<pid>/mem access from other processes of the user.
    const rlimit noCore { 0, 0 };
    setrlimit(RLIMIT_CORE, &noCore);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
    // On Windows the equivalent is SetErrorMode/WerAddExcludedApplication and a restrictive process DACL.
}
