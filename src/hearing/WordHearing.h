#pragma once

#include "base/Paths.h"
#include "dictionary/Lexicon.h"
#include "dictionary/WordRules.h"
#include "hearing/ClipTranscriber.h"

#include <QDateTime>

#include <functional>
#include <optional>
#include <vector>

namespace tolva::WordHearing {

/// One spoken test clip: a carrier sentence whose X is the word, said by one voice.
struct Clip {
    QString carrier;
    QString voice;
    [[nodiscard]] QString text(const QString& word) const;
};

[[nodiscard]] const QStringList& carriers();
[[nodiscard]] const QStringList& voices();
/// Every carrier by every voice, carriers outermost: 16 clips, index 4 × carrier + voice.
[[nodiscard]] std::vector<Clip> clips();

/// Asked before each batch and each transcription; false abandons the test.
using Proceed = std::function<bool()>;

/// Speaks `word` in every clip and reads each clip back; one heard text per clip that was both spoken and
/// transcribed, in clip order. Nothing when `proceed` said no. The clips live in a private folder that is
/// removed on every way out.
[[nodiscard]] std::optional<QStringList> hear(const QString& word, ClipTranscriber& engine, ClipVoice& voice,
                                              const QString& locale, const Proceed& proceed = {});

/// The words of `transcript` that stand where the carrier's X was spoken.
[[nodiscard]] QString variant(QStringView transcript, QStringView carrier);

/// Whether the newest capture of the library is still being transcribed.
[[nodiscard]] bool takeInFlight(const Path& library, const QDateTime& now);

struct Trimmed {
    QString key;
    QString surface;
};
/// A heard text without stray grammar words at its ends.
[[nodiscard]] Trimmed trimmed(QStringView heard, QStringView spelling);

struct Summary {
    int right = 0;
    std::vector<WordRules::Variant> variants;
};
[[nodiscard]] Summary summarise(const QString& spelling, const QStringList& heard, const Lexicon& lexicon);
/// The rules entry of a word from its heard texts.
[[nodiscard]] WordRules::Entry entry(const QString& spelling, const QStringList& heard, const QString& engine,
                                     const QString& locale, const Lexicon& lexicon,
                                     const QDateTime& at = QDateTime::currentDateTimeUtc());

} // namespace tolva::WordHearing
