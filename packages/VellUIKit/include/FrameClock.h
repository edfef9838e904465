#pragma once

class QTimer;

// One clock for everything a window repaints while it runs: a list's rows, its counts and rates,
// the lights. Each of them waits for its own change with one single-shot timer started here, and
// all of them then fire at the same frame boundary (every intervalMs from one process-wide
// start), so their repaints reach the window together and it paints once for all of them, at
// most about thirty times a second however many changes come.
namespace FrameClock {
inline constexpr int intervalMs = 33;

// Milliseconds until the next frame boundary, 1 to intervalMs.
int msToNextFrame();
// Starts `timer` (made single-shot and precise) to fire at the frame boundary `frames` frames
// ahead (1: the next one). A timer that already runs is left as it is.
void startAtNextFrame(QTimer *timer, int frames = 1);
} // namespace FrameClock
