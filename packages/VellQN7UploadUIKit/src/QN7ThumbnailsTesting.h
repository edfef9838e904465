#pragma once

#include "QN7Thumbnails.h"

#include <functional>

// What the tests use to hold loads at a point of their choosing. Not part of the thumbnails'
// interface: the program never calls this.
struct QN7ThumbnailsTesting {
    // Every load runs gate after the file size was read and before the decode; empty for none.
    static void setGate(std::function<void()> gate) { QN7Thumbnails::setGate(std::move(gate)); }
};
