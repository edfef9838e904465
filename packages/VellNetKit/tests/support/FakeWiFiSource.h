#pragma once

#include "WiFiSource.h"

#include <QPointer>
#include <QTimer>

// A Wi-Fi source whose identity the test sets; it answers on the next turn of the event loop.
class FakeWiFiSource : public WiFiSource {
    Q_OBJECT
public:
    using WiFiSource::WiFiSource;

    Identity identity;
    int reads = 0;

    void readIdentity(QObject *context, IdentityHandler done) override
    {
        ++reads;
        QPointer<QObject> guard(context);
        QTimer::singleShot(0, this, [this, guard, done] {
            if (guard)
                done(identity);
        });
    }

    void announceChange() { Q_EMIT wifiChanged(); }
};
