#pragma once

#include "VellStampContext.h"
#include "VellStampLayer.h"

// The text a stamp layer shows in a context: its prefix followed by the value its key selects,
// or none (and no prefix) when the key gives no value.
std::optional<QString> resolveStampValue(const VellStampLayer &layer, const VellStampContext &context);
