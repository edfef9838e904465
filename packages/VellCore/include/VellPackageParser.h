#pragma once

#include "VellPackage.h"

#include "VellParseError.h"

#include <QHash>

#include <memory>

struct VellCanvasReadState;

// Reads a package XML file into a VellPackage with its canvases. One object serves one read.
class VellPackageParser {
public:
    VellPackageParser();
    ~VellPackageParser();

    // Throws VellParseError.
    VellPackage parse(const QString &path);
    // Reads bytes in place of the file; sourcePath plays the file's part. Never cannotOpen.
    VellPackage parseData(const QByteArray &data, const QString &sourcePath);

    void startElement(const QString &name, const QHash<QString, QString> &attributes);
    void characters(QStringView text);
    void endElement(const QString &name);

private:
    void closeCanvas();

    QString m_sourcePath;
    QString m_pkgName;
    std::optional<QString> m_pkgPlucode;
    QList<VellPackagePrice> m_prices;
    std::optional<QString> m_flatPrice;
    VellNamedValues m_packageExtras;
    bool m_inPackage = false;
    bool m_inPriceBlock = false;
    bool m_priceHadTiers = false;
    qint64 m_currentPriceStart = 1;
    QList<VellCanvas> m_collectedCanvases;
    std::unique_ptr<VellCanvasReadState> m_state;
};
