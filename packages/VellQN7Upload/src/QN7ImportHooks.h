#pragma once

#include <QString>

#include <atomic>

// The point of an import that tests can act at: just before a dropped file is copied, on the
// copier's thread (a test holds the import there to hand files over meanwhile). Inert unless a
// test sets it: the program people run never does. Private to the engine and its tests.
class QN7ImportHooks {
public:
    using Hook = void (*)(const QString &sourcePath);
    static std::atomic<Hook> &beforeCopy();
    static void copying(const QString &sourcePath);
};
