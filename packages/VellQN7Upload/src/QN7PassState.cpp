/*
 * Keeps three independent state values on fixed tables of permitted moves. The public setters hand
 * their member to moveTo, which looks the move up in the matching allowed overload and uses the
 * name overloads to word the warning when the table lacks it. The value is stored in both cases,
 * so a setter's caller gets no sign that a move was off the table.
 */
#include "QN7PassState.h"

#include <QtGlobal>

bool QN7PassState::allowed(Step from, Step to)
{
    using S = Step;
    // With no default label, a compiler that warns about unhandled enumerators can point here when
    // a Step is added. The return after the switch answers for values outside the enum.
    switch (from) {
    case S::idle:
        return to == S::posted || to == S::listing || to == S::scheduling;
    case S::posted:
        return to == S::listing || to == S::scheduling;
    case S::listing:
        return to == S::listingWoken || to == S::merging;
    case S::listingWoken:
        return to == S::listing || to == S::merging;
    case S::merging:
        return to == S::scheduling || to == S::waiting;
    case S::scheduling:
        return to == S::idle || to == S::waiting;
    // A wake-up has to pass through waitingWoken; no row leads from waiting straight back to work.
    case S::waiting:
        return to == S::waitingWoken;
    case S::waitingWoken:
        return to == S::scheduling || to == S::throttling || to == S::listing;
    case S::throttling:
        return to == S::listing || to == S::scheduling;
    }
    return false;
}

bool QN7PassState::allowed(Relist from, Relist to)
{
    using R = Relist;
    switch (from) {
    case R::none:
        return to == R::owed;
    case R::owed:
        return to == R::sentAhead || to == R::none;
    // No row leads back to owed, which is why owe() acts only on none and leaves sentAhead alone.
    case R::sentAhead:
        return to == R::none;
    }
    return false;
}

bool QN7PassState::allowed(Index from, Index to)
{
    using I = Index;
    switch (from) {
    // No row returns to neverListed, so movesRecovered() stays true once this value is left by a
    // listed move.
    case I::neverListed:
        return to == I::unlisted;
    case I::unlisted:
        return to == I::listed;
    case I::listed:
        return to == I::listedBefore || to == I::unlisted;
    case I::listedBefore:
        return to == I::listed || to == I::unlisted;
    }
    return false;
}

const char *QN7PassState::name(Step step)
{
    switch (step) {
    case Step::idle:
        return "idle";
    case Step::posted:
        return "posted";
    case Step::listing:
        return "listing";
    case Step::listingWoken:
        return "listingWoken";
    case Step::merging:
        return "merging";
    case Step::scheduling:
        return "scheduling";
    case Step::waiting:
        return "waiting";
    case Step::waitingWoken:
        return "waitingWoken";
    case Step::throttling:
        return "throttling";
    }
    return "?";
}

const char *QN7PassState::name(Relist relist)
{
    switch (relist) {
    case Relist::none:
        return "none";
    case Relist::owed:
        return "owed";
    case Relist::sentAhead:
        return "sentAhead";
    }
    return "?";
}

const char *QN7PassState::name(Index index)
{
    switch (index) {
    case Index::neverListed:
        return "neverListed";
    case Index::unlisted:
        return "unlisted";
    case Index::listed:
        return "listed";
    case Index::listedBefore:
        return "listedBefore";
    }
    return "?";
}

namespace {

// The pass never stays in a step by stepping into it again: for the step each move is checked.
// The relist wish and the index are set, so setting what they are already is no move.
template <typename T> void moveTo(T &at, T to, const char *what, bool checkStay)
{
    // Setting owed on owed returns here silently, while entering listing from listing goes on to
    // the table, finds no such row and warns.
    if (at == to && !checkStay)
        return;
    if (!QN7PassState::allowed(at, to))
        qWarning("QN7 pass: %s %s -> %s is not a move of the pass", what, QN7PassState::name(at),
                 QN7PassState::name(to));
    // Assigned last, because the check and the warning above still need the old value.
    at = to;
}

} // namespace

void QN7PassState::enter(Step to)
{
    moveTo(m_step, to, "step", true);
}

void QN7PassState::setRelist(Relist to)
{
    moveTo(m_relist, to, "relist", false);
}

void QN7PassState::setIndex(Index to)
{
    moveTo(m_index, to, "index", false);
}
