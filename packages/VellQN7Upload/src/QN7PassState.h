#pragma once

// Where the queue's pass stands: what it is doing, whether a walk of the folder is owed, and how
// far the index can be trusted. Each of the three changes only along the steps the pass takes;
// a step off those is a fault in the queue, reported as a warning that begins "QN7 pass: " (the
// queue's tests fail on it) and then taken as asked, so the queue goes on as it would have.
//
//   idle --relist asked--> posted --runs--> listing | scheduling
//   idle --runPass--> listing | scheduling
//   listing --woken--> listingWoken --its schedule step--> listing
//   listing | listingWoken --result--> merging --> scheduling, or waiting when the folder changed
//   scheduling --nothing started, nothing running, no walk owed--> idle
//   scheduling --else--> waiting --woken--> waitingWoken --> scheduling | throttling | listing
//   throttling --time is up--> listing | scheduling
class QN7PassState {
public:
    enum class Step {
        idle,         // no pass runs
        posted,       // no pass runs; one is posted and starts at the next turn of the event loop
        listing,      // the walk runs on the listing worker
        listingWoken, // ... and a schedule step is posted to send meanwhile what the index holds
        merging,      // the walk's result is being applied
        scheduling,   // jobs are being started
        waiting,      // for a job's end, a tick, a kick or an import
        waitingWoken, // ... and the wake-up is posted
        throttling,   // until the minimum rescan time has passed since the last walk began
    };
    enum class Relist {
        none,      // no walk owed
        owed,      // a walk was asked for and has not begun
        sentAhead, // ... and what the last walk knew has had its schedule step before it
    };
    enum class Index {
        neverListed,  // the first walk has not begun: moves a stop cut short are still to be mended
        unlisted,     // no walk of this folder has been applied
        listed,       // stands on the last walk
        listedBefore, // stands on a walk from before the last start: each job's files are looked
                      // at before the job starts
    };

    static bool allowed(Step from, Step to);
    static bool allowed(Relist from, Relist to);
    static bool allowed(Index from, Index to);
    static const char *name(Step step);
    static const char *name(Relist relist);
    static const char *name(Index index);

    Step step() const { return m_step; }
    Relist relist() const { return m_relist; }
    Index index() const { return m_index; }

    // Checked moves. The pass never enters the step it is in; setting the relist wish or the
    // index to what it is already is no move.
    void enter(Step to);
    void setRelist(Relist to);
    void setIndex(Index to);

    // A pass runs (a posted one does not yet).
    bool busy() const { return m_step != Step::idle && m_step != Step::posted; }
    bool listing() const { return m_step == Step::listing || m_step == Step::listingWoken; }
    bool relistOwed() const { return m_relist != Relist::none; }
    // Asks for a walk; one already owed stays as it is.
    void owe()
    {
        if (m_relist == Relist::none)
            setRelist(Relist::owed);
    }
    bool hasListed() const { return m_index == Index::listed || m_index == Index::listedBefore; }
    bool verifyBeforeStart() const { return m_index == Index::listedBefore; }
    bool movesRecovered() const { return m_index != Index::neverListed; }

private:
    Step m_step = Step::idle;
    Relist m_relist = Relist::owed;
    Index m_index = Index::neverListed;
};
