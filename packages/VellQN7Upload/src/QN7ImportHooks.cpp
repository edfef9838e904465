/*
 * Keeps one shared hook, loaded once per call so the check and the call see the same pointer.
 */
#include "QN7ImportHooks.h"

std::atomic<QN7ImportHooks::Hook> &QN7ImportHooks::beforeCopy()
{
    static std::atomic<Hook> function{nullptr};
    return function;
}

void QN7ImportHooks::copying(const QString &sourcePath)
{
    if (const Hook h = beforeCopy().load(std::memory_order_acquire))
        h(sourcePath);
}
