/*
 * Gathers the two token lists, the dictionary words with their entries and the word tests in one
 * object, against which a changed region is judged into a `Finding`. The constructor takes in the
 * material; the public methods after it are const and only query it.
 */
#pragma once

#include "learning/Correction.h"
#include "learning/Finding.h"

#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"

#include <map>

namespace tolva::Correction {

/// Everything that judging the regions of one reading needs.
class Context {
public:
    struct DictionaryWord {
        WordList::Word word;
        QStringList keys;
    };
    struct Spelled {
        WordList::Word word;
        Indices range;
    };
    struct Neighbour {
        int index = 0;
        bool before = false;
    };

    Context(std::vector<Token> delivered, std::vector<Token> field, const std::vector<Op>& ops,
            const std::vector<WordList::Word>& words, WordRules::Entries entries, Judge judge, QString at);

    [[nodiscard]] Finding finding(const Region& region) const;

    [[nodiscard]] std::optional<Spelled> dictionaryWord(Indices around, const std::vector<Token>& words,
                                                        const std::map<int, int>& unchanged) const;
    [[nodiscard]] std::optional<QString> newName(Indices field) const;
    [[nodiscard]] std::optional<Neighbour> neighbour(const std::vector<int>& heard, bool after) const;
    [[nodiscard]] QString neighbourSpelling(int index) const;
    [[nodiscard]] bool everyday(const std::vector<Token>& run) const;

    // Returns a reference into this object, so it must not be kept longer than the Context.
    [[nodiscard]] const std::vector<Token>& delivered() const { return m_d; }
    [[nodiscard]] const std::vector<Token>& field() const { return m_f; }

private:
    [[nodiscard]] std::optional<Reason> refusal(const Region& region, Finding& out) const;

    std::vector<Token> m_d;
    std::vector<Token> m_f;
    std::map<int, int> m_dToF;
    std::map<int, int> m_fToD;
    std::vector<DictionaryWord> m_dictionary;
    WordRules::Entries m_entries;
    // Holds `std::function` objects: whatever they captured by reference, such as a lexicon kept
    // elsewhere, has to live as long as this Context is asked questions.
    Judge m_judge;
    QString m_at;
};

} // namespace tolva::Correction
