// The local model's manifest comes from its server and is kept in the model store.
#include "FuzzInput.h"
#include "shaping/LocalModel.h"

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArrayView input = fuzz::bytes(data, size);
    fuzz::checkRoundTrip(
        input, [](QByteArrayView bytes) { return LocalModel::Manifest::decode(bytes); },
        [](const LocalModel::Manifest& m) -> std::optional<QByteArray> { return m.encode(); },
        "a manifest that reads writes back the same");
    const auto decoded = LocalModel::Manifest::decode(input);
    if (!decoded)
        return 0;
    if (!decoded->problem()) {
        // A manifest that may be used names its folder and its files inside the store.
        const QString folder = decoded->folderName();
        fuzz::check(!folder.isEmpty() && !folder.contains(u'/') && folder != u"." && folder != u"..",
                    "a usable manifest names one folder");
        (void)decoded->totalBytes();
    }
    return 0;
}
