#pragma once

#include <QNetworkReply>

namespace tolva::NetworkReach {

/// Whether this computer has no network at all: no interface but the loopback one is up with an address beyond
/// its own link. A transfer that failed then failed for that reason, whatever its error says.
[[nodiscard]] bool offline();

/// Whether `error` is one that a missing network gives: no connection, no name lookup, no route.
[[nodiscard]] bool unreachable(QNetworkReply::NetworkError error);

} // namespace tolva::NetworkReach
