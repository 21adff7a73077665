#pragma once

#include "base/Result.h"
#include "base/SerialQueue.h"
#include "records/Transcript.h"

#include <QDateTime>

#include <atomic>
#include <deque>

namespace tolva {

/// Finishes, one folder at a time, the captures that an earlier run left unfinished: a dictation through
/// the finalize pipeline, a capture of another recorder by transcribing its video and finishing its marks.
/// It is fed only by the recovery at launch; it announces itself busy while it works. It wakes no agent: a
/// capture it finishes was not recorded by this run, and reaches an agent only when the person sends it.
class TranscriptionQueue {
public:
    /// What the queue calls; each runs on the queue's worker and may block.
    struct Work {
        std::function<void(const Path& dir)> finalizeDictation;
        /// Whether a transcription engine is there to transcribe with; without one a video is not transcribed.
        std::function<bool()> hasEngine;
        /// The transcript of a video's narration, in the locale the person chose.
        std::function<Result<Transcript>(const Path& video)> transcribeVideo;
        std::function<bool(const Path& dir)> finishSession;
        std::function<bool(const Path& dir)> writePage;
        /// Busy or not, posted on the main thread.
        std::function<void(bool busy)> activity;
    };

    /// `state` keeps the queue's own record; `worker` processes the folders, one at a time.
    TranscriptionQueue(Work work, Executor state, Executor worker, Executor main);

    /// Hands one folder over; returns at once, from any thread.
    void enqueue(const Path& dir);
    /// Hands over, oldest first, every capture whose meta.json names a session that is not ready.
    /// Captures begun at or after `launchedAt` belong to this run and are left to it. Blocking.
    void recoverUnfinished(const Path& library, const QDateTime& launchedAt);
    /// At quit: the scan ends at the next folder and nothing more is begun. What is left over was only in
    /// memory, and the next launch's recovery finds it again. From any thread.
    void stop();

private:
    void add(std::vector<Path> dirs);
    void drain();
    void process(const Path& dir);
    void transcribe(const Path& dir, const Path& video);
    void postActivity(bool busy);

    Work m_work;
    Executor m_state;
    Executor m_worker;
    Executor m_main;
    std::deque<Path> m_pending;
    bool m_running = false;
    std::atomic<bool> m_stopped = false;
};

} // namespace tolva
