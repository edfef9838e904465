#pragma once

#include <QString>

#include <atomic>

// The points of a move into the done folder that tests can act at (a file replaced, the program
// stopped), and a switch that makes every move act as if the done folder lay on another file
// system. Inert unless a test sets them: the program people run never does (the crash tests'
// stop points live in a separate test build of the program). Private to the engine and its tests.
class QN7DoneMoveHooks {
public:
    enum class Step {
        answered,      // the service accepted; the move is about to be handed to its worker
        started,       // on the worker, before anything is looked at
        journaled,     // the intent is recorded; nothing has moved yet
        copying,       // across file systems: part of a file is in its temporary
        copied,        // across file systems: a file is complete in its temporary
        placed,        // every file is at its target; the originals of copies are still there
        sourceRemoved, // the originals of copies are gone; the intent is still recorded
        reported,      // on the main thread: the move's result is in, its done records not yet made
        recorded       // the job's done records are durable; its intent not yet marked or let go
    };
    static const char *stepName(Step step);

    using Hook = void (*)(Step step, const QString &path);
    // Called at every step with the file concerned.
    static std::atomic<Hook> &hook();
    static void at(Step step, const QString &path);

    static std::atomic<bool> &moveAcross();

    // Folders whose sync fails (EIO) as a failing disk's would, when set.
    using SyncFails = bool (*)(const QString &folder);
    static std::atomic<SyncFails> &syncFailsHook();
    static bool syncFails(const QString &folder);

    // The durable steps around a move whose order a power cut could observe.
    enum class Op {
        folderSynced,    // a folder's entries synced (the one named)
        originalRemoved, // across file systems: a copy's original unlinked from the upload folder
        recordReleased   // a move record blanked as a spare, or removed
    };
    using OpHook = void (*)(Op op, const QString &path);
    // Called after every such step with the folder or file concerned, on the thread that did it.
    static std::atomic<OpHook> &opHook();
    static void did(Op op, const QString &path);
};
