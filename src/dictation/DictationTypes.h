#pragma once

#include "base/Task.h"
#include "dictation/CaptureFlow.h"
#include "dictation/FieldReader.h"
#include "dictation/LiveWords.h"
#include "dictation/Shaper.h"
#include "dictation/VoiceRoute.h"
#include "records/Transcript.h"
#include "settings/TakeSettings.h"

#include <QDateTime>
#include <QList>

#include <map>
#include <memory>

namespace tolva {

/// Another window that takes a take over: its own field receives the words, or it only wants the drawing.
struct OwnStop {
    bool pastes = false;
    std::function<void(const QString& text, const QList<Path>& marks)> land;
};

/// What was read at a stop.
struct AtStop {
    PasteField field;
    PasteDecision decision;
    std::optional<OwnStop> own;

    /// The reading a landing uses when none arrived.
    [[nodiscard]] static AtStop unread()
    {
        return {PasteField::missing(PasteRefusal::noFieldRead), PasteDecision::copy(PasteRefusal::noFieldRead),
                std::nullopt};
    }
};

/// A closed stretch, as the writer's close hands it to the landing.
struct Closed {
    CaptureFlow::ID id;
    std::optional<Path> dir;
    int part = 1;
    int stretch = 0;
    bool drop = false;
    bool empty = false;
    bool failed = false;
    double length = 0;   ///< seconds of this stretch's audio
    double duration = 0; ///< seconds between the first and the last sample
    double zeroHost = 0; ///< host time of the first sample, 0 when unknown
    double before = 0;   ///< seconds of the take's earlier stretches
    std::shared_ptr<LiveSession> live;
    std::optional<Task<std::optional<LiveResult>>> liveOutcome;
    std::shared_ptr<ShapingStream> stream;
    std::optional<QDateTime> pressedAt;
    TakeSettings settings;
};

/// A take on its way to delivery.
struct Delivery {
    CaptureFlow::ID id;
    Path dir;
    PasteField field;
    QDateTime pressedAt;
    bool paste = true;
    std::optional<OwnStop> own;
    TakeSettings settings;
};

/// The take on the chooser bar.
struct Bar {
    CaptureFlow::ID id;
    Path dir;
    QString text;
    bool shaped = false;
    bool hasInk = false;
    PasteField field;
    TakeSettings settings;
};

/// A pending comparison of the live words with a transcription of a copy of the audio.
struct LiveCheck {
    Path audio;
    Transcript live;
};

/// The stretch words of a paused take: each stretch file's name to its transcript.
using StretchWords = std::map<QString, Transcript>;

/// A paused take, held for resumption.
struct Stretches {
    CaptureFlow::ID id;
    Path dir;
    double zeroHost = 0;
    std::vector<double> durations;
    std::optional<Task<StretchWords>> words;
    std::shared_ptr<LiveSession> live;
    PasteField field;
    std::optional<QString> check;
    bool forgotten = false;
    /// Another window that took the take over at its last stop; a resumed take lands there too.
    std::optional<OwnStop> own;
    /// Those of its last stretch.
    TakeSettings settings;

    [[nodiscard]] double before() const
    {
        double sum = 0;
        for (double d : durations)
            sum += d;
        return sum;
    }
};

/// What a resumed stretch needs at its first sample.
struct Resume {
    Path dir;
    int part = 2;
    double zeroHost = 0;
    double before = 0;
};

/// The closing stamps of a take's one stretch: its length and the host time of its first sample.
struct ClosedStretch {
    double duration = 0;
    double zeroHost = 0;
};

/// What the finalize pipeline is given besides the folder.
struct FinalizeInput {
    /// Stamped before anything else, for a take whose one stretch has just closed.
    std::optional<ClosedStretch> closing;
    std::optional<StretchWords> stretchWords;
    std::optional<Task<std::optional<LiveResult>>> live;
    std::shared_ptr<LiveSession> liveSession;
    std::optional<ShapingPlan> shape;
    std::optional<AppTarget> app;
    /// Those the take was started with: the finalizing reads none of its own.
    TakeSettings settings;
    std::shared_ptr<ShapingStream> stream;
    /// Given only while spoken commands are on: what a spoken route may use.
    std::optional<VoiceRoute::Context> voice;
};

/// What finalizing a folder gives delivery.
struct FinalizeResult {
    QString text;
    bool shaped = false;
    bool transcribed = false;
    bool ready = false;
    bool recordingFailed = false;
    std::optional<LiveCheck> liveCheck;
    VoiceRoute::Outcome route;
};

} // namespace tolva
