#pragma once

#include "dictation/CaptureRecords.h"
#include "dictation/Cleaner.h"
#include "dictation/DictationTypes.h"

#include <QJsonObject>

namespace tolva {

/// Turns a closed capture folder into a finished one: stamps its close, joins a paused take's stretches, takes the
/// words, writes the transcript, cleans up, shapes within the budget, writes the records and the closing stamps. Every
/// failure inside is logged, stamped where it belongs and folded into the result.
class Finalizer {
public:
    /// Each port may be absent: no engine leaves the take untranscribed, no cleaner delivers the words as
    /// heard, no shaper never shapes, no ink means no marks, no joiner leaves stretch files unjoined.
    struct Ports {
        FileWords* words = nullptr;
        Cleaner* cleaner = nullptr;
        Shaper* shaper = nullptr;
        InkMarks* ink = nullptr;
        StretchJoiner* joiner = nullptr;
        /// Called, off the main thread, once a folder's closing stamps are stored.
        std::function<void(const Path& dir)> finished;
        /// Called, off the main thread, when a finished take counts toward the person's recordings: it was
        /// transcribed now, has words to deliver and was not routed away.
        std::function<void()> counted;
    };

    explicit Finalizer(Ports ports);

    /// Blocking; never on the main thread.
    [[nodiscard]] FinalizeResult finalize(const Path& dir, const FinalizeInput& input = {}) const;

    /// Writes a dictation's session.json from its meta.json and puts the marks of its ink in; their number.
    [[nodiscard]] static Result<int> writeManifest(const Path& dir, InkMarks* ink);

    [[nodiscard]] const Ports& ports() const { return m_ports; }

private:
    /// One folder on its way through the stages.
    struct Take;

    /// The closing stamps come first, so that the stages read the take's length; false when they cannot be
    /// written, and the take is not finished.
    [[nodiscard]] static bool stampClosing(const Path& dir, const FinalizeInput& input);
    void join(Take& take) const;
    void transcribe(Take& take) const;
    void cleanAndRoute(Take& take) const;
    void routeByVoice(Take& take, const QString& cleaned) const;
    void startShaping(Take& take) const;
    static void logTranscribed(const Take& take);
    /// session.json with the marks put in; their number, or nothing when the session could not be written.
    [[nodiscard]] std::optional<int> writeSession(const Take& take) const;
    void finishMarks(const Take& take, int marks) const;
    [[nodiscard]] static QJsonObject closingStamps(const Take& take, int marks);
    /// The audio goes at once when the person keeps none.
    static void removeUnkeptAudio(const Take& take);
    void finishShaping(Take& take) const;
    [[nodiscard]] static bool countsAsRecording(const Take& take);
    /// Keeps the words made of a take Tolva recorded here with their mark; nothing for any other folder.
    static void keepMade(const Take& take, int marks);

    [[nodiscard]] std::optional<Transcript> takeWords(Take& take) const;
    /// The words of a paused take whose parts could not be joined, taken from the parts as they lie.
    [[nodiscard]] std::optional<Transcript> wordsOfParts(const Take& take) const;

    Ports m_ports;
};

} // namespace tolva
