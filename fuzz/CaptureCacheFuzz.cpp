// captures.json: what the library's index learned per capture folder, kept in the cache folder between launches,
// where sync tools, older versions or a full disk may leave it in any shape.
#include "FuzzInput.h"
#include "library/CaptureIndex.h"

#include <cmath>

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArrayView input = fuzz::bytes(data, size);
    fuzz::checkRoundTrip(
        input, [](QByteArrayView bytes) { return CaptureIndex::parseCache(bytes); },
        [](const CaptureIndex::Cache& cache) { return CaptureIndex::writeCache(cache); },
        "captures.json reads back what it wrote");
    if (const auto cache = CaptureIndex::parseCache(input)) {
        // What the index keeps is what it lists at launch: every capture must be one a scan could have made.
        for (const CaptureIndex::CacheEntry& entry : cache->entries) {
            fuzz::check(std::isfinite(entry.stamp), "a kept stamp is a number");
            if (!entry.capture)
                continue;
            const CaptureIndex::Capture& capture = *entry.capture;
            fuzz::check(capture.date.isValid(), "a kept capture has a date");
            fuzz::check(std::isfinite(capture.duration), "a kept capture has a length");
            fuzz::check(capture.folded == CaptureIndex::Capture::fold(capture.text),
                        "a kept capture is searched by its own text");
            (void)capture.contains({QStringLiteral("e"), CaptureIndex::Capture::fold(u"Été")});
        }
    }
    return 0;
}
