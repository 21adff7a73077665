#pragma once

#include "base/Paths.h"
#include "hearing/ClipTranscriber.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tolva {

/// Keeps the spelling rules in step with the word list in the background: drops the rules of words that left
/// the list and, for English, hears every word whose rules are missing or out of date, one at a time, never
/// while the user dictates or a transcription runs.
class DictionaryProbe {
public:
    struct Hooks {
        /// Whether a take runs or waits to deliver, or a transcription runs; read on the main thread.
        std::function<bool()> busy;
        /// The speech engine as the hearing test uses it; empty until there is one.
        std::function<std::shared_ptr<ClipTranscriber>()> transcriber;
        /// The hearing locale from the engine's locales (the chosen transcription locale resolved against them).
        std::function<QString(const QStringList& supported)> locale;
        /// The capture library, to see whether its newest capture is still being transcribed.
        std::function<Path()> library;
        /// The voices; flite when empty.
        std::shared_ptr<ClipVoice> voice;
        std::chrono::milliseconds pollInterval{2000};
        std::chrono::milliseconds firstSweepAfter{20000};
    };

    /// Starts the prober once, on the main thread; later calls do nothing. The first sweep follows after
    /// `firstSweepAfter`, then every change to the word list starts one.
    static void start(Hooks hooks);
    /// Asks for a sweep now (a change to the word list does this by itself).
    static void kick();
    /// Whether a sweep runs or is queued; for tests and for a clean quit.
    [[nodiscard]] static bool isSweeping();
    /// Abandons the word being heard and starts no more sweeps; called when the app quits, before the queues
    /// stop, so that no sweep waits for a main thread that is going away.
    static void stop();
};

} // namespace tolva
