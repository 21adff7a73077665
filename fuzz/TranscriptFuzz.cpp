// transcript.json is written by us and by other recorders, and read back by the app and by agents.
#include "FuzzInput.h"
#include "records/Transcript.h"

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::checkRoundTrip(
        fuzz::bytes(data, size), [](QByteArrayView bytes) { return Transcript::decode(bytes); },
        [](const Transcript& t) -> std::optional<QByteArray> {
            if (auto encoded = t.encoded())
                return *encoded;
            return std::nullopt;
        },
        "a transcript that reads writes back the same");
    // Nothing is lost on the way: the times keep every digit and the texts every character.
    if (const auto read = Transcript::decode(fuzz::bytes(data, size)))
        if (const auto written = read->encoded()) {
            const auto again = Transcript::decode(*written);
            fuzz::check(again && *again == *read, "a written transcript is the one that was read");
        }
    return 0;
}
