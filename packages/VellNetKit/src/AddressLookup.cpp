/*
 * Resolves a host through getaddrinfo and turns the results back into numeric text with
 * getnameinfo, a form HTTPProbeCall can parse again as a QHostAddress.
 */
#include "AddressLookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

AddressLookup::Outcome AddressLookup::lookUp(const QString &host)
{
    Outcome outcome;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo would list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const int code = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &list);
    if (code != 0) {
        outcome.error = QString::fromLocal8Bit(::gai_strerror(code));
        return outcome;
    }
    for (const addrinfo *entry = list; entry; entry = entry->ai_next) {
        if (!entry->ai_addr)
            continue;
        char text[1025];
        std::memset(text, 0, sizeof text);
        // NI_NUMERICHOST avoids a reverse lookup. An entry that cannot be converted or is already
        // listed is skipped, so a duplicate keeps its first position.
        if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0 &&
            !outcome.addresses.contains(QString::fromLatin1(text)))
            outcome.addresses << QString::fromLatin1(text);
    }
    ::freeaddrinfo(list);
    // The resolver's text for code 0 would read "Success" for a failure.
    if (outcome.addresses.isEmpty())
        outcome.error = QStringLiteral("no address");
    return outcome;
}
