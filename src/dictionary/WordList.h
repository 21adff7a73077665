#pragma once

#include "base/Paths.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tolva {

/// The user's dictionary: names and words that must be spelled exactly as written, kept in dictionary.json.
/// Every operation reads the file afresh; changes are announced through `DictionaryEvents::wordsChanged`.
namespace WordList {

struct Word {
    QString id;
    QString word;
    QDateTime added;
    /// True: added automatically from a correction. Absent: added or confirmed by the user.
    std::optional<bool> automatic;

    [[nodiscard]] bool isAutomatic() const { return automatic.value_or(false); }
    friend bool operator==(const Word&, const Word&) = default;
};

enum class Origin { user, correction };

/// dictionary.json; `setFile` points it elsewhere (tests do, before any other call).
[[nodiscard]] Path file();
void setFile(const Path& path);
/// $XDG_DATA_HOME/Tolva/dictionary.json
[[nodiscard]] Path defaultFile();

/// The words in file order; empty when the file is missing, unreadable, undecodable or of another version.
[[nodiscard]] std::vector<Word> load();
/// The words, or nothing when the file exists but cannot be read: callers that drop what is not in the list
/// must not take an unreadable list for an empty one. A missing file is an empty list.
[[nodiscard]] std::optional<std::vector<Word>> loadIfReadable();
/// The text split at white space and joined with single spaces.
[[nodiscard]] QString tidy(QStringView text);
/// Adds a word, or answers the one already there (compared in lower case). Nothing when the text is blank or
/// the file cannot be written.
std::optional<Word> add(QStringView text, Origin origin = Origin::user);
/// Changes a word's spelling; nothing when refused (blank, unknown id, another word's twin) or not written.
std::optional<Word> edit(const QString& id, QStringView text);
/// True when the word was removed and the file written.
bool remove(const QString& id);

} // namespace WordList
} // namespace tolva
