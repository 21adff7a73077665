#pragma once

#include "base/Paths.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tolva {

/// What the hearing test needs of the speech engine: read one short clip back. The app binds it to the
/// real recogniser; tests bind it to a fake.
class ClipTranscriber {
public:
    virtual ~ClipTranscriber() = default;

    /// The engine's name, stored with every rules entry it heard.
    [[nodiscard]] virtual QString engineName() const = 0;
    /// The locale identifiers it reads ("en_US").
    [[nodiscard]] virtual QStringList supportedLocales() const = 0;
    /// The text heard in the clip, waiting for it; nothing when the clip could not be read.
    [[nodiscard]] virtual std::optional<QString> transcribe(const Path& clip, const QString& locale) = 0;
};

/// What the hearing test needs of a speech synthesiser: speak a text with a named voice into an audio file.
class ClipVoice {
public:
    virtual ~ClipVoice() = default;

    /// The audio file name extension the voice writes ("wav").
    [[nodiscard]] virtual QString extension() const = 0;
    struct Request {
        QString text;
        QString voice;
        Path clip;
    };
    /// Speaks each text with its voice into its clip, all at once, each within `timeoutSeconds`; one answer per
    /// request, in order: true when that clip was written.
    [[nodiscard]] virtual std::vector<bool> sayAll(const std::vector<Request>& requests, double timeoutSeconds) = 0;
};

} // namespace tolva
