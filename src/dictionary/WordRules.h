#pragma once

#include "base/Paths.h"
#include "base/Result.h"
#include "dictionary/WordList.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tolva::WordRules {

/// One way the transcriber wrote a word back.
struct Variant {
    QString heard;     ///< the comparison key of what was written
    QStringList forms; ///< the texts a rule matches; empty means `heard` itself
    int count = 0;     ///< clips that gave it
    QString kind;      ///< "safe" or "ambiguous"; only safe variants become rules
    QString why;
    friend bool operator==(const Variant&, const Variant&) = default;
};

/// A pair taught by the user's own correction.
struct Learned {
    QString heard;
    QString written;
    QString at;
    friend bool operator==(const Learned&, const Learned&) = default;
};

/// What is known of how one dictionary word is heard.
struct Entry {
    QString spelling; ///< the word's text when the entry was made; another text makes the entry stale
    QString engine;
    QString locale;
    QString built;
    bool recase = false;
    int clips = 0;
    int heardRight = 0;
    std::vector<Variant> variants;
    std::optional<std::vector<Learned>> learned;
    friend bool operator==(const Entry&, const Entry&) = default;
};

using Entries = std::map<QString, Entry>;

struct Rules {
    static constexpr int format = 2;
    int version = format;
    Entries words;
};

enum class Forgot { nothing, pair, pairAndWord };

/// dictionary-rules.json beside the word list, unless tests point it elsewhere.
[[nodiscard]] Path file();
void setFileOverride(std::optional<Path> path);

/// The file's contents; empty when missing, undecodable or of another version. Takes no lock.
[[nodiscard]] Rules load();
/// The one writer: `change` edits the stored entries under the write lock, then the file is written and
/// `DictionaryEvents::rulesChanged` posted. A file that cannot be read is moved aside as .bad first, so that
/// nothing in it is lost to the rewrite. `change` must not call update, learn or forget.
[[nodiscard]] Result<void> update(const std::function<void(Entries&)>& change);
/// Stores a learned pair first-come for the word; false when a pair with the same heard key is there.
[[nodiscard]] Result<bool> learn(const Learned& pair, const WordList::Word& word);
/// The entry of a word never heard.
[[nodiscard]] Entry unheard(const QString& spelling, std::vector<Learned> learned);
/// Removes a learned pair, and an automatically added word left with none.
[[nodiscard]] Result<Forgot> forget(const QString& heard, const QString& wordID);

/// The normal form in which spellings are compared: all-ASCII text unchanged; otherwise letters lose their
/// diacritics and a few are spelled out (ø o, ß ss, þ th). Letter case stays.
[[nodiscard]] QString fold(QStringView text);
/// The key of a learned pair's heard text.
[[nodiscard]] QString pairKey(QStringView heard);

/// The JSON forms, for the records that embed an entry.
[[nodiscard]] QJsonObject encode(const Entry& entry);
[[nodiscard]] std::optional<Entry> decodeEntry(const QJsonObject& object);

} // namespace tolva::WordRules
