#pragma once

#include "cleanup/TakeBack.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tolva::Cleanup {

/// One change the clean-up made.
struct Edit {
    enum class Kind { filler, takeBack, dictionary };
    Kind kind = Kind::filler;
    QString heard;   ///< the text as it stood before the step
    QString written; ///< what the step put in its place; empty for a cut
    friend bool operator==(const Edit&, const Edit&) = default;
};

/// "filler", "take-back", "dictionary".
[[nodiscard]] QString rawValue(Edit::Kind kind);
[[nodiscard]] std::optional<Edit::Kind> kindFromRaw(QStringView raw);

struct Traced {
    QString text;
    std::vector<Edit> edits;
};

struct Corrected {
    QString text;
    std::vector<TakeBackFire> fires;
};

enum class Switch { off, on };

/// The version of the clean-up rules: fillers 3, take-back repair 2, dictionary step 2.
inline constexpr const char* version = "fillers-3,correct-2,dictionary-2";
/// The version, and the fingerprint of the dictionary rules in force when there are any. Computed at each call.
[[nodiscard]] QString versionKey();

/// The pipeline: fillers (when on), the dictionary's spellings (always), take-backs (when on and English).
/// A pure function of its arguments and the dictionary rules in force.
[[nodiscard]] Traced traced(QStringView text, const std::optional<QString>& locale, Switch cleanup = Switch::on);
/// `traced` with clean-up on, edits dropped.
[[nodiscard]] QString text(QStringView text, const std::optional<QString>& locale);
/// Only the dictionary rules in force.
[[nodiscard]] QString dictionary(QStringView text);
/// An absent or empty locale, or one whose language is "en".
[[nodiscard]] bool isEnglish(const std::optional<QString>& locale);
/// At most eight take-back repairs, each pass on the last one's result.
[[nodiscard]] Corrected correct(QStringView text);

/// The fillers cut in any language; "uh" and "um" only in English.
[[nodiscard]] const QStringList& fillers();
[[nodiscard]] const QStringList& englishOnlyFillers();

enum class Language { english, other };
/// Cuts hesitation sounds and tidies the spacing and punctuation they leave. `cut` hears of every match first.
[[nodiscard]] QString removeFillers(QStringView text, Language language = Language::english,
                                    const std::function<void(const QString&)>& cut = {});

/// Joins two texts after a cut.
[[nodiscard]] QString mend(QStringView left, QStringView right);

/// The take-back cues, each as its words; the sentence chunker counts them among its cues.
[[nodiscard]] const std::vector<QStringList>& takeBackCues();

} // namespace tolva::Cleanup
