#pragma once

#include <QString>

// One quantity tier of a package price; the amount stays as written.
struct VellPackagePrice {
    qint64 startQuantity = 1;
    QString amount;

    bool operator==(const VellPackagePrice &) const = default;
};
