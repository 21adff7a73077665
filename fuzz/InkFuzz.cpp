// ink.json: the strokes of a take, kept in the capture folder while the take runs and read again to make its marks.
#include "FuzzInput.h"
#include "ink/InkFile.h"
#include "ink/InkTake.h"

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArrayView input = fuzz::bytes(data, size);
    fuzz::checkRoundTrip(
        input, [](QByteArrayView bytes) { return InkFile::decode(bytes); },
        [](const InkFile& ink) { return std::optional<QByteArray>(ink.encode()); },
        "ink.json reads back what it wrote");
    if (const auto ink = InkFile::decode(input)) {
        (void)ink->highestSerial();
        // The marks of a take of ten seconds, whatever the times and boxes of its strokes.
        for (const double zeroHost : {0.0, 1e9, -1.0})
            (void)InkTake::build(*ink, zeroHost, QStringLiteral("Mousepad"), 10.0,
                                 QStringLiteral("2025-03-07T09:15:02Z"));
    }
    return 0;
}
