#pragma once

#include "base/Paths.h"
#include "base/Result.h"
#include "platform/Transcriber.h"
#include "records/Transcript.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolva {

/// The errors of transcription that Tolva itself raises; others (an unreadable file, a missing model) pass
/// through as their own. Each carries `TranscriberError::domain` and its case as the code.
namespace TranscriberError {
inline const QString domain = QStringLiteral("TranscriberError");
enum Code : int {
    unsupportedLocale = 1,
    noAudioTrack = 2,
    unavailable = 3,
};
/// "Transcription does not support the en_ZA locale."
[[nodiscard]] Error unsupported(const QString& locale);
/// "The recording has no narration track to transcribe."
[[nodiscard]] Error noAudio();
/// "On-device transcription is not available on this computer."
[[nodiscard]] Error notAvailable();
[[nodiscard]] bool is(const Error& error, Code code);
} // namespace TranscriberError

/// The choices made around the program's one transcription engine: the locale, and the transcript of a file.
///
/// A file is transcribed in the same order by every caller: the engine, its supported locales, the locale
/// chosen from the person's setting with `resolveLocale`, then `transcribe`.
namespace Transcribers {

/// The identifier with every "-" made "_": "fr-CA" gives "fr_CA".
[[nodiscard]] QString canonical(QString identifier);

/// The system's own locale, as the process's environment gives it ("en_US" when it names none).
[[nodiscard]] QString systemLocale();

/// The locale to transcribe in: the preferred identifier, else the system's, else "en_US", each tried as it
/// stands, then in its language's main region (de_DE for any German), then in its language's first supported
/// variant. "en_US" when nothing matches. Never fails.
[[nodiscard]] QString resolveLocale(const std::optional<QString>& preferred, const QStringList& supported,
                                    const QString& system = systemLocale());

/// The transcript of what the engine heard.
[[nodiscard]] Transcript transcript(const Recognition& heard, const QString& engine);

/// Reads the file at `audio` through the engine's audio reader into a transcript in `locale`. Blocks until
/// the engine answers: call it off the main thread and never from one of the engine's own callbacks. A file
/// without narration gives `noAudioTrack`, a locale the engine lacks `unsupportedLocale`; the errors of the
/// file and of the model pass through. Cancelling stops between windows.
[[nodiscard]] Result<Transcript> transcribe(Transcriber& engine, const Path& audio, const QString& locale,
                                            CancelToken cancel = {});

/// Readies the engine off the main thread: loads its model and reads a second of faint noise once, so that
/// the first take does not wait for either. A model that is there but does not load is damaged: it is
/// prepared anew. `done` receives the outcome of the warming on a background thread.
void warm(std::shared_ptr<Transcriber> engine, std::function<void(Result<void>)> done = {});

} // namespace Transcribers
} // namespace tolva
