// session.json lists the marks of a capture; agents and other recorders read and write it too. The writer fills in
// what a reader may leave out (an absent "text" is written empty), so the bytes it writes are what must hold.
#include "FuzzInput.h"
#include "records/SessionManifest.h"

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::checkRoundTrip(
        fuzz::bytes(data, size), [](QByteArrayView bytes) { return SessionManifest::decode(bytes); },
        [](const SessionManifest& m) -> std::optional<QByteArray> { return m.rendered().toUtf8(); },
        "a manifest that reads writes back the same");
    return 0;
}
