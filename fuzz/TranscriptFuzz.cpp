// transcript.json is written by us and by other recorders, and read back by the app and by agents.
#include "FuzzInput.h"
#include "records/Transcript.h"

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const auto decoded = Transcript::decode(fuzz::bytes(data, size));
    if (!decoded)
        return 0;
    // What was read writes back to the same transcript.
    const auto encoded = decoded->encoded();
    fuzz::check(encoded.has_value(), "a transcript that decodes can be written");
    const auto again = Transcript::decode(*encoded);
    fuzz::check(again.has_value() && *again == *decoded, "a written transcript reads back the same");
    return 0;
}
