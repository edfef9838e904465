#pragma once

#include "QN7ForUploadsModel.h"

// What the tests and benchmarks read of the model's once-a-frame following. Not part of its
// interface: the program never asks.
struct QN7ForUploadsModelTesting {
    // True while changes of the queue wait for the next frame.
    static bool followPending(const QN7ForUploadsModel &model) { return model.m_followTimer.isActive(); }
    // Frames at which waiting changes were followed row by row.
    static int framesFollowed(const QN7ForUploadsModel &model) { return model.m_framesFollowed; }
};
