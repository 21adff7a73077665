// The local model's manifest comes from its server and is kept in the model store.
#include "FuzzInput.h"
#include "shaping/LocalModel.h"

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const auto decoded = LocalModel::Manifest::decode(fuzz::bytes(data, size));
    if (!decoded)
        return 0;
    const auto again = LocalModel::Manifest::decode(decoded->encode());
    fuzz::check(again.has_value() && *again == *decoded, "an encoded manifest reads back the same");
    if (!decoded->problem()) {
        // A manifest that may be used names its folder and its files inside the store.
        const QString folder = decoded->folderName();
        fuzz::check(!folder.isEmpty() && !folder.contains(u'/') && folder != u"." && folder != u"..",
                    "a usable manifest names one folder");
        (void)decoded->totalBytes();
    }
    return 0;
}
