#pragma once

#include "dictation/CaptureRecords.h"
#include "dictation/Cleaner.h"
#include "dictation/DictationTypes.h"

namespace tolva {

/// Turns a closed capture folder into a finished one: joins a paused take's stretches, takes the words,
/// writes the transcript, cleans up, shapes within the budget, writes the records and the closing stamps.
/// Every failure inside is logged, stamped where it belongs and folded into the result.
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
    };

    explicit Finalizer(Ports ports);

    /// Blocking; never on the main thread.
    [[nodiscard]] FinalizeResult finalize(const Path& dir, const FinalizeInput& input = {}) const;

    /// Writes a dictation's session.json from its meta.json and puts the marks of its ink in; their number.
    [[nodiscard]] static Result<int> writeManifest(const Path& dir, InkMarks* ink);

    [[nodiscard]] const Ports& ports() const { return m_ports; }

private:
    [[nodiscard]] std::optional<Transcript> takeWords(const Path& dir, const Path& audio,
                                                      const std::optional<StretchJoiner::Joined>& joined,
                                                      const FinalizeInput& input, bool& live) const;
    /// The words of a paused take whose parts could not be joined, taken from the parts as they lie.
    [[nodiscard]] std::optional<Transcript> wordsOfParts(const Path& dir, const QStringList& parts,
                                                         const FinalizeInput& input) const;

    Ports m_ports;
};

} // namespace tolva
