#pragma once

#include "dictionary/WordRules.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace tolva::Correction {

/// Why a change teaches the dictionary nothing, or that it taught something; the texts go into log lines.
enum class Reason {
    learned,
    unchanged,
    casingOrPunctuation,
    notFound,
    twice,
    rewrite,
    scattered,
    added,
    removed,
    tooLong,
    notSoundAlike,
    everyday,
    grammarWord,
    undone,
    newWord,
    notInDictionary,
    otherWord,
    covered,
    noNeighbour,
    known,
    noMatch,
};

[[nodiscard]] QString text(Reason reason);
[[nodiscard]] std::optional<Reason> reasonFromText(QStringView text);
/// The user edited the text but did not correct a mishearing.
[[nodiscard]] bool isEdit(Reason reason);

/// Word tests on a token's key, backed by the English lexicon.
struct Judge {
    std::function<bool(const QString&)> known;
    std::function<bool(const QString&)> everyday;
    std::function<bool(const QString&)> name;
    std::function<bool(const QString&)> grammar;
};

/// Which dictionary word learns: one in the list (by id), or one to add first with this spelling.
struct KnownWord {
    QString id;
    friend bool operator==(const KnownWord&, const KnownWord&) = default;
};
struct NewWord {
    QString spelling;
    friend bool operator==(const NewWord&, const NewWord&) = default;
};
using LessonWord = std::variant<KnownWord, NewWord>;

struct Lesson {
    LessonWord word;
    WordRules::Learned learned;
    QString why;
    friend bool operator==(const Lesson&, const Lesson&) = default;
};

struct Finding {
    QString heard;
    QString written;
    Reason reason = Reason::learned;
    std::optional<Lesson> lesson;
    friend bool operator==(const Finding&, const Finding&) = default;
};

} // namespace tolva::Correction
