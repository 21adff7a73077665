#include "linux/open/XdgOpener.h"

#include <QProcess>

namespace tolva {

Result<void> XdgOpener::open(const QUrl& url)
{
    if (!url.isValid())
        return failure(Error::plain(QStringLiteral("not an address: ") + url.toString()));
    // The address is one argument, never a shell line.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)}))
        return failure(Error::plain(QStringLiteral("xdg-open could not be started")));
    return {};
}

} // namespace tolva
