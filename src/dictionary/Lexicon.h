#pragma once

#include "base/Paths.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class Hunspell;

namespace tolva {

/// The English lexicon behind the hearing verdicts and the correction judge: the system word list, the list of
/// first names, a list of common English words (the everyday vocabulary) and the spell checker.
/// Costly to make; immutable afterwards and safe to read from any thread.
class Lexicon {
public:
    /// Where the lexicon reads its lists; the defaults are the installed system lists.
    struct Sources {
        Path words;
        Path names;
        QStringList vocabulary;
        Path spellingAffixes;
        Path spellingWords;
        [[nodiscard]] static Sources system();
    };

    Lexicon();
    explicit Lexicon(const Sources& sources);
    ~Lexicon();
    Lexicon(const Lexicon&) = delete;
    Lexicon& operator=(const Lexicon&) = delete;

    /// English grammar and filler words.
    [[nodiscard]] static const QSet<QString>& function();
    /// Words that the known, everyday and real-word tests accept outright.
    [[nodiscard]] static const QSet<QString>& extra();
    [[nodiscard]] static const QSet<QString>& numberWords();

    /// A common word, an extra word, or spelled correctly as written or capitalised.
    [[nodiscard]] bool known(const QString& word) const;
    /// An ordinary lower-case English word.
    [[nodiscard]] bool everyday(const QString& word) const;
    /// A first name, a word written only capitalised, or spelled correctly only when capitalised.
    [[nodiscard]] bool name(const QString& word) const;
    /// In the lower-case list but neither everyday vocabulary (with stems) nor a name.
    [[nodiscard]] bool rare(const QString& word) const;
    /// Whether a rule restores the spelling's own letter case and spacing.
    [[nodiscard]] bool recase(const QString& spelling) const;
    [[nodiscard]] bool common(const QString& word) const;
    [[nodiscard]] bool commonInVocabulary(const QString& word) const;
    /// True when the spell checker accepts one of the forms.
    [[nodiscard]] bool spelled(const QStringList& forms) const;
    [[nodiscard]] bool inVocabulary(const QString& word) const { return m_vocabulary.contains(word); }

    /// The verdict on one heard variant key: kind ("safe", "ambiguous", "dropped") and the reason.
    [[nodiscard]] std::pair<QString, QString> classify(const QString& heard, int count, const QString& spelling) const;
    /// The reason an ambiguous variant becomes safe, or nothing. `clips` counts the heard texts.
    [[nodiscard]] std::optional<QString> promotion(const QString& heard, int cleanCount, int clips) const;

    /// Whether the lists were there: a lexicon without a vocabulary must not promote single words.
    [[nodiscard]] bool hasVocabulary() const { return !m_vocabulary.isEmpty(); }

private:
    [[nodiscard]] bool stemIn(const QString& word, const std::function<bool(const QString&)>& contains) const;

    QSet<QString> m_words;
    QSet<QString> m_lowerWords;
    QSet<QString> m_capitalOnly;
    QSet<QString> m_firstNames;
    QSet<QString> m_vocabulary;
    std::unique_ptr<Hunspell> m_speller;
    mutable std::mutex m_spellerMutex;
};

} // namespace tolva
