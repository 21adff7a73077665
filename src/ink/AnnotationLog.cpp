/*
 * Collects strokes between begin and end in two parallel lists, records and ids, which each change
 * must keep at the same length; outside that span adding and undoing do nothing and the queries
 * give nothing.
 */
#include "ink/AnnotationLog.h"

#include <chrono>

namespace tolva {

AnnotationLog& AnnotationLog::shared()
{
    static AnnotationLog log;
    return log;
}

double AnnotationLog::now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void AnnotationLog::begin()
{
    m_records.clear();
    m_ids.clear();
    m_recording = true;
}

void AnnotationLog::add(StrokeRecord record)
{
    if (!m_recording)
        return;
    m_records.push_back(std::move(record));
    // The counter is not reset by begin or undoLast: after ids 1 and 2, undoing 2 and adding again
    // gives 3.
    m_ids.push_back(m_nextId++);
}

std::optional<StrokeRecord> AnnotationLog::last() const
{
    if (!m_recording || m_records.empty())
        return std::nullopt;
    return m_records.back();
}

uint64_t AnnotationLog::lastId() const { return m_recording && !m_ids.empty() ? m_ids.back() : 0; }

void AnnotationLog::undoLast()
{
    if (!m_recording || m_records.empty())
        return;
    m_records.pop_back();
    m_ids.pop_back();
}

std::vector<StrokeRecord> AnnotationLog::end()
{
    m_recording = false;
    m_ids.clear();
    return std::exchange(m_records, {});
}

} // namespace tolva
