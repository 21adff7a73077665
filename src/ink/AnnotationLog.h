#pragma once

#include "ink/StrokeRecord.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tolva {

/// The strokes of the capture that is recording. Main thread only.
class AnnotationLog {
public:
    [[nodiscard]] static AnnotationLog& shared();
    /// The host clock in seconds (monotonic); any thread.
    [[nodiscard]] static double now();

    [[nodiscard]] bool isRecording() const { return m_recording; }
    /// Empties the list and starts recording.
    void begin();
    /// Appends while recording; otherwise ignores the record.
    void add(StrokeRecord record);
    /// The newest record while recording.
    [[nodiscard]] std::optional<StrokeRecord> last() const;
    /// The identity of the newest record while recording (0 when none); it is never reused within a run.
    [[nodiscard]] uint64_t lastId() const;
    void undoLast();
    /// Stops recording and hands over the records, leaving the list empty.
    std::vector<StrokeRecord> end();

private:
    bool m_recording = false;
    std::vector<StrokeRecord> m_records;
    std::vector<uint64_t> m_ids;
    uint64_t m_nextId = 1;
};

} // namespace tolva
