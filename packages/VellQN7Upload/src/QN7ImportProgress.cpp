/*
 * Gives the completed share of an import, 0.0 when nothing is planned.
 */
#include "QN7ImportProgress.h"

double QN7ImportProgress::fraction() const
{
    if (total <= 0)
        return 0.0;
    return double(completed) / double(total);
}
