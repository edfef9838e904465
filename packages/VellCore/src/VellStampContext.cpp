/*
 * Returns one shared default-constructed context, created on the first call.
 */
#include "VellStampContext.h"

const VellStampContext &VellStampContext::empty()
{
    static const VellStampContext context;
    return context;
}
