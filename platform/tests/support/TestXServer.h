#pragma once

#include <QString>

#include <sys/types.h>

// A private X server (Xvfb) for tests that need a real window system: the offscreen platform has
// no tray and no window states. Start it before the QApplication exists and the application
// connects to it; it ends with this object.
class TestXServer {
public:
    TestXServer() = default;
    ~TestXServer();
    TestXServer(const TestXServer &) = delete;
    TestXServer &operator=(const TestXServer &) = delete;

    // Starts Xvfb on a free display and points DISPLAY and QT_QPA_PLATFORM ("xcb") at it. False
    // when Xvfb is not installed or did not come up.
    bool start();
    QString display() const { return m_display; }

private:
    pid_t m_pid = 0;
    QString m_display;
};
