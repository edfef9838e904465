#pragma once

#include "SteadyScrollBar.h"

// What the tests use to see whether the bar left a repaint out. Not part of its interface: the
// program never calls this.
struct SteadyScrollBarTesting {
    // Repaints left out so far.
    static int repaintsSkipped(const SteadyScrollBar &bar) { return bar.m_skipped; }
};
