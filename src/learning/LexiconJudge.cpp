/*
 * Wraps a lexicon in a `Judge` that remembers its answers for as long as a copy of the judge's
 * functions lives.
 */
#include "learning/LexiconJudge.h"

#include "dictionary/Lexicon.h"

#include <QHash>

#include <memory>

namespace tolva::Correction {

Judge lexiconJudge(std::function<const Lexicon&()> lexicon)
{
    // Shared, so that copies of the judge fill and read one memo.
    auto memo = std::make_shared<QHash<QString, bool>>();
    auto shared = std::make_shared<std::function<const Lexicon&()>>(std::move(lexicon));
    auto asking = [memo, shared](const char16_t* kind, bool (Lexicon::*test)(const QString&) const) {
        const QString prefix = QString::fromUtf16(kind);
        return [memo, shared, prefix, test](const QString& word) {
            // The kind in front keeps the questions apart in one hash: "known cat" and "name cat"
            // are separate entries.
            const QString key = prefix + word;
            if (const auto it = memo->constFind(key); it != memo->constEnd())
                return *it;
            const bool answer = ((*shared)().*test)(word);
            memo->insert(key, answer);
            return answer;
        };
    };
    Judge judge;
    judge.known = asking(u"known ", &Lexicon::known);
    judge.everyday = asking(u"everyday ", &Lexicon::everyday);
    judge.name = asking(u"name ", &Lexicon::name);
    // A static call, so this test needs no lexicon object.
    judge.grammar = [](const QString& word) { return Lexicon::function().contains(word); };
    return judge;
}

} // namespace tolva::Correction
