#pragma once

#include <QString>
#include <QStringList>

// The system resolver, blocking: call it off the main thread only.
class AddressLookup {
public:
    struct Outcome {
        // Every address in the resolver's order, in numeric form.
        QStringList addresses;
        // The system's text when no address came ("no address" when the lookup succeeded empty).
        QString error;
    };

    static Outcome lookUp(const QString &host);
};
