// session.json lists the marks of a capture; agents and other recorders read and write it too.
#include "FuzzInput.h"
#include "records/SessionManifest.h"

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const auto decoded = SessionManifest::decode(fuzz::bytes(data, size));
    if (!decoded)
        return 0;
    // The writer fills in what a reader may leave out (an absent "text" is written empty), so the test is that
    // what it writes reads back and writes again to the same bytes.
    const QString rendered = decoded->rendered();
    const auto again = SessionManifest::decode(rendered.toUtf8());
    fuzz::check(again.has_value() && again->rendered() == rendered, "a rendered manifest reads back the same");
    return 0;
}
