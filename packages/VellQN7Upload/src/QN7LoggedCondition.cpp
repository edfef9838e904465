/*
 * Swaps in the new condition and compares it with the old one; an empty text counts as present.
 */
#include "QN7LoggedCondition.h"

#include <utility>

QN7LoggedCondition::Change QN7LoggedCondition::note(const std::optional<QString> &now)
{
    const std::optional<QString> was = std::exchange(m_current, now);
    if (was == now)
        return Change::none;
    if (!was)
        return Change::began;
    return now ? Change::changed : Change::ended;
}
