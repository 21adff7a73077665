#pragma once

#include "base/Paths.h"

#include <QString>

#include <optional>

namespace tolva {

/// The word class of a word in its sentence, as far as the clean-up needs to know it.
enum class LexicalClass {
    noun,
    verb,
    adjective,
    adverb,
    pronoun,
    determiner,
    preposition,
    conjunction,
    number,
    interjection,
    other
};

/// What kind of name a capitalised word is.
enum class NameType { personal, place, organization };

/// A small English tagger over WordNet and the first-name list: the classes a word may take come from WordNet
/// (with its exception lists and detachment rules), the one it takes from its neighbours. Loaded once per
/// process on first use; safe to use from any thread.
class WordTagger {
public:
    struct Sources {
        Path wordnet; ///< the folder of index.noun, data.noun and the exception lists
        Path names;   ///< first names, one a line, plain or gzip
        [[nodiscard]] static Sources system();
    };

    /// The shared tagger over the system's lists.
    [[nodiscard]] static const WordTagger& shared();
    explicit WordTagger(const Sources& sources);
    ~WordTagger();
    WordTagger(const WordTagger&) = delete;
    WordTagger& operator=(const WordTagger&) = delete;

    /// The class of the word that holds the UTF-16 offset `at` of `text`; nothing when no word is there.
    [[nodiscard]] std::optional<LexicalClass> lexicalClass(QStringView text, qsizetype at) const;
    /// The name type of the word at `at`; nothing when it is not a name the lists know.
    [[nodiscard]] std::optional<NameType> nameType(QStringView text, qsizetype at) const;

    /// Whether WordNet or the name lists were found; without them every open word reads as a noun.
    [[nodiscard]] bool loaded() const;

    struct Data;

private:
    std::unique_ptr<Data> m_data;
};

} // namespace tolva
