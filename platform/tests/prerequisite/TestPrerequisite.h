#pragma once

#include <QString>
#include <QtTest>

// What a test needs of the machine: a program scripts/install-deps.sh installs, an X server, a
// second file system, a network namespace. On a developer's machine a test without it is skipped
// with the reason; under CI (VELL_CI=1) it fails instead, so a check that never ran cannot pass
// there as if it had.
namespace TestPrerequisite {
inline bool mustRun()
{
    return qEnvironmentVariableIntValue("VELL_CI") == 1;
}
} // namespace TestPrerequisite

#define VELL_CANNOT_RUN(reason)                                                                                        \
    do {                                                                                                               \
        if (TestPrerequisite::mustRun())                                                                               \
            QFAIL(qPrintable(QStringLiteral("cannot run, and CI runs every test: ") + QString(reason)));               \
        QSKIP(qPrintable(QString(reason)));                                                                            \
    } while (false)
