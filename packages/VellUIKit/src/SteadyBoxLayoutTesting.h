#pragma once

#include "SteadyBoxLayout.h"

// What the tests use to see whether the layout held a request back. Not part of its interface:
// the program never calls this.
struct SteadyBoxLayoutTesting {
    // Requests kept from the widgets around it so far.
    static int requestsKept(const SteadyBoxLayout &layout) { return layout.m_kept; }
};
