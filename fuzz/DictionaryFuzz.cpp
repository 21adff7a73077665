// The dictionary's files: the person's words (dictionary.json) and the rules learned for them
// (dictionary-rules.json), which sync tools and older versions may leave in any shape.
#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "dictionary/SpellingRules.h"
#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool placed = [] {
        WordList::setFile(Paths::join(fuzz::folder(), QStringLiteral("dictionary.json")));
        WordRules::setFileOverride(Paths::join(fuzz::folder(), QStringLiteral("dictionary-rules.json")));
        return true;
    }();
    (void)placed;
    const auto files = fuzz::parts(fuzz::bytes(data, size), 2);
    fuzz::put(QStringLiteral("dictionary.json"), files[0]);
    fuzz::put(QStringLiteral("dictionary-rules.json"), files[1]);
    const std::vector<WordList::Word> words = WordList::load();
    (void)WordList::loadIfReadable();
    const WordRules::Rules rules = WordRules::load();
    const auto spelling = WordRules::rules(words, rules.words);
    (void)WordRules::fingerprint(spelling);
    for (const QString& text : {QStringLiteral("so I asked chat gpt about the kubernetes cluster"), QString()}) {
        const QString once = WordRules::apply(text, spelling);
        (void)WordRules::matches(once, spelling);
    }
    return 0;
}
