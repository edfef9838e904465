#pragma once

#include "VellCanvas.h"
#include "VellPackagePrice.h"

// A product package sold as a whole, with its prices and its canvases.
struct VellPackage {
    QUrl id;
    QString name;
    std::optional<QString> plucode;
    QList<VellPackagePrice> prices;
    std::optional<QString> flatPrice;
    VellNamedValues extras;
    // One per output element; each has the package file as its id.
    QList<VellCanvas> canvases;

    bool operator==(const VellPackage &) const = default;
};
