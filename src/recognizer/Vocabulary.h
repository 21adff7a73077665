#pragma once

#include "base/Result.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tolva::recognizer {

/// The writing systems the recogniser's languages use; a locale keeps only tokens of its own.
enum class Script : std::uint8_t { None, Latin, Cyrillic, Greek, Other };

/// The model's tokens, read from its tokenizer.json: their texts, whether each begins a word,
/// and which tokens carry no text.
class Vocabulary {
public:
    /// Reads the vocabulary from the model's tokenizer.json.
    [[nodiscard]] static Result<Vocabulary> load(const QString& tokenizerJson);
    /// A vocabulary from token texts in id order, for tests.
    [[nodiscard]] static Vocabulary fromPieces(const std::vector<QString>& pieces);

    [[nodiscard]] int size() const { return static_cast<int>(m_text.size()); }
    [[nodiscard]] bool empty() const { return m_text.empty(); }
    /// The token's text without its word mark; empty for tokens that are not text.
    [[nodiscard]] const QString& text(int id) const { return m_text[id]; }
    [[nodiscard]] bool startsWord(int id) const { return m_startsWord[id]; }
    [[nodiscard]] bool isText(int id) const { return m_isText[id]; }
    [[nodiscard]] Script script(int id) const { return m_script[id]; }

    /// For each token, whether a locale of `language` (such as "en" or "ru") may emit it: tokens of
    /// another script are ruled out, those without letters never are.
    [[nodiscard]] std::vector<bool> allowedFor(const QString& language) const;

    /// The script of a language's writing, Latin when the language is not known.
    [[nodiscard]] static Script scriptOf(const QString& language);

private:
    std::vector<QString> m_text;
    std::vector<bool> m_startsWord;
    std::vector<bool> m_isText;
    std::vector<Script> m_script;
};

} // namespace tolva::recognizer
