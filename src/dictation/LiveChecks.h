#pragma once

#include "base/SerialQueue.h"
#include "dictation/DictationTypes.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace tolva {

class FileWords;

/// The comparisons of a take's live words with a transcription of a copy of its audio. Each runs off the
/// main thread once its take has ended, so that it never competes with the take's own words. Main thread.
class LiveChecks {
public:
    using ID = CaptureFlow::ID;
    LiveChecks(FileWords* words, Executor background) : m_words(words), m_background(std::move(background)) {}

    /// Keeps `check` for the take `id`, or runs it now when the take has already `ended`.
    void keep(const std::optional<LiveCheck>& check, ID id, bool ended);
    /// The take `id` ended: its check runs, if it has one.
    void ended(ID id);
    /// At quit, once the wait for running work is over: the private copies of the person's voice that checks
    /// not yet done hold are removed, since those checks will never reach the end that removes them.
    void removeLeftovers();

private:
    void run(const LiveCheck& check) const;

    struct Running {
        std::mutex mutex;
        std::set<Path> copies;
    };

    FileWords* m_words;
    Executor m_background;
    std::map<ID, LiveCheck> m_checks;
    std::shared_ptr<Running> m_running = std::make_shared<Running>();
};

} // namespace tolva
