#pragma once

#include "dictation/CaptureRecords.h"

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

private:
    TextRecognizer& m_text;
    VideoFrames* m_video;
};

} // namespace tolva
