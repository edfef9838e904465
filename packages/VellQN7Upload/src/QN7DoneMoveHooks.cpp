/*
 * Gives tests a way into a move: each accessor returns a reference to a process-wide atomic that a
 * test can store into, and at(), did() and syncFails() read it when the engine calls them. With
 * nothing stored, these three cost one atomic load and a null check.
 */
#include "QN7DoneMoveHooks.h"

#include <cerrno>

const char *QN7DoneMoveHooks::stepName(Step step)
{
    switch (step) {
    case Step::answered:
        return "answered";
    case Step::started:
        return "started";
    case Step::journaled:
        return "journaled";
    case Step::copying:
        return "copying";
    case Step::copied:
        return "copied";
    case Step::placed:
        return "placed";
    case Step::sourceRemoved:
        return "sourceRemoved";
    case Step::reported:
        return "reported";
    case Step::recorded:
        return "recorded";
    }
    return "";
}

std::atomic<QN7DoneMoveHooks::Hook> &QN7DoneMoveHooks::hook()
{
    static std::atomic<Hook> function{nullptr};
    return function;
}

void QN7DoneMoveHooks::at(Step step, const QString &path)
{
    // One load into a local serves both the check and the call, so a hook cleared by another
    // thread in between cannot make this call through null.
    if (const Hook h = hook().load(std::memory_order_acquire))
        h(step, path);
}

std::atomic<bool> &QN7DoneMoveHooks::moveAcross()
{
    static std::atomic<bool> on{false};
    return on;
}

std::atomic<QN7DoneMoveHooks::OpHook> &QN7DoneMoveHooks::opHook()
{
    static std::atomic<OpHook> function{nullptr};
    return function;
}

void QN7DoneMoveHooks::did(Op op, const QString &path)
{
    if (const OpHook h = opHook().load(std::memory_order_acquire))
        h(op, path);
}

std::atomic<QN7DoneMoveHooks::SyncFails> &QN7DoneMoveHooks::syncFailsHook()
{
    static std::atomic<SyncFails> function{nullptr};
    return function;
}

bool QN7DoneMoveHooks::syncFails(const QString &folder)
{
    const SyncFails f = syncFailsHook().load(std::memory_order_acquire);
    if (!f || !f(folder))
        return false;
    // Set after the callback has returned, so nothing the callback did to errno survives;
    // syncFolder() reads it right afterwards.
    errno = EIO;
    return true;
}
