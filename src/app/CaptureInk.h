#pragma once

#include "dictation/CaptureRecords.h"

#include <atomic>

namespace tolva {

class TextRecognizer;
class VideoFrames;

/// The controller's marks: the pen's strokes of a take, built into the capture's session and page.
class CaptureInk final : public InkMarks {
public:
    /// `video` may be null: marks without a still then keep no image.
    CaptureInk(TextRecognizer& text, VideoFrames* video) : m_text(text), m_video(video) {}

    [[nodiscard]] bool hasMarks(const Path& dir) override;
    void waitUntilIdle(const Path& dir) override;
    [[nodiscard]] Result<int> apply(const Path& dir, double zeroHost, const QString& app, double duration,
                                    const QString& startedAt) override;
    bool finishSession(const Path& dir) override;
    bool writePage(const Path& dir) override;

    /// At quit the main thread, which answers the wait for stills, stops turning: waits end at once from now on.
    void stopWaiting() { m_quitting = true; }

private:
    TextRecognizer& m_text;
    VideoFrames* m_video;
    std::atomic<bool> m_quitting = false;
};

} // namespace tolva
