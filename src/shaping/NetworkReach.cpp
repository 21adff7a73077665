/*
 * Tells a missing network from other transfer failures, by looking at the computer's own
 * interfaces and by sorting Qt's error codes.
 */
#include "shaping/NetworkReach.h"

#include <QNetworkInterface>

namespace tolva::NetworkReach {

bool offline()
{
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        // One address beyond the link, on an interface that is up and running, settles it; an
        // interface with only link-local addresses does not count.
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (!address.isLoopback() && !address.isLinkLocal())
                return false;
        }
    }
    return true;
}

bool unreachable(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError: return true;
    // Other errors, such as a missing page or a failed TLS handshake, come from an exchange with a
    // server.
    default: return false;
    }
}

} // namespace tolva::NetworkReach
