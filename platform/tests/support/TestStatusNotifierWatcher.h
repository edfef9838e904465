#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

// A stand-in tray host on the session bus (org.kde.StatusNotifierWatcher at
// "/StatusNotifierWatcher"), for tests on a private bus. It says a host is present, so Qt's tray
// icon exports itself as a StatusNotifierItem and registers here; it records each item and can
// read the item's properties and count its change signals.
//
// It answers from a thread of its own: a program asks for the watcher with blocking calls from
// its main thread, and that program may be this very process. Every wait here ends by its own
// deadline: a call an item leaves unanswered, or a turn of that thread that does not come, fails
// the running test and names what it waited for.
class TestStatusNotifierWatcher {
public:
    // A registered item: where it lives and who registered it (a unique bus name).
    struct Item {
        QString service;
        QString path;
        QString sender;
        bool operator==(const Item &) const = default;
    };
    struct ToolTip {
        QString iconName;
        QString title;
        QString description;
        bool operator==(const ToolTip &) const = default;
    };

    TestStatusNotifierWatcher();
    ~TestStatusNotifierWatcher();
    TestStatusNotifierWatcher(const TestStatusNotifierWatcher &) = delete;
    TestStatusNotifierWatcher &operator=(const TestStatusNotifierWatcher &) = delete;

    bool isRegistered() const;
    // In the order they registered; an item that goes away stays listed.
    QList<Item> items() const;
    // Waits (running the caller's events) until at least n items registered.
    bool waitForItems(int n, int timeoutMs = 20000) const;

    // The item's properties are read while the caller's events keep running, since the item may
    // be served by the calling thread. Invalid when the item answers with an error, or does not
    // answer within 20 s (which fails the test; later reads from that item then end at once).
    QVariant property(const Item &item, const QString &name) const;
    ToolTip toolTip(const Item &item) const;
    // "IconPixmap" as images, in the order the item sends them.
    QList<QImage> iconPixmaps(const Item &item) const;

    // How many times the item sent the signal ("NewIcon", "NewToolTip", …) on
    // org.kde.StatusNotifierItem. Call sync() first to count everything sent so far.
    int signalCount(const Item &item, const QString &signal) const;
    // Returns once every signal the item sent before the call is counted.
    bool sync(const Item &item) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
