#pragma once

#include "UploadStatusLightController.h"

// What the tests use to watch and hurry the controller's refresh timer. Not part of its
// interface: the program never calls these.
struct UploadStatusLightControllerTesting {
    static void setRefreshInterval(UploadStatusLightController &c, int ms) { c.m_refreshTimer.setInterval(ms); }
    static bool isRefreshTimerActive(const UploadStatusLightController &c) { return c.m_refreshTimer.isActive(); }
};
