// The update feed's answer comes over the network.
#include "FuzzInput.h"
#include "app/UpdateFeed.h"

#include <QVersionNumber>

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray body = fuzz::bytes(data, size).toByteArray();
    const auto release = UpdateFeed::parse(body);
    if (!release)
        return 0;
    fuzz::check(!release->page || release->page->scheme() == u"https", "only an https page is kept");
    qsizetype end = 0;
    fuzz::check(!QVersionNumber::fromString(release->version, &end).isNull() && end == release->version.size(),
                "the version is a version number and nothing else");
    // The version is compared with the running one whatever it holds.
    (void)UpdateFeed::isNewer(release->version, QStringLiteral("0.1.0"));
    (void)UpdateFeed::isNewer(QStringLiteral("0.1.0"), release->version);
    return 0;
}
