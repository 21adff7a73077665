/*
 * Works through capture folders one at a time and stamps each outcome in the folder's meta.
 * Folders arrive singly or as a batch of unfinished ones found at launch. `add` and `drain` run on
 * the state executor and `process` on the worker, which hands back to the state executor before
 * the next folder starts. The pending list and the running flag have no lock, so the state
 * executor must run its closures one after another. Dictations go to their own callback; other
 * captures are transcribed, then get their session and page.
 */
#include "speech/TranscriptionQueue.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Time.h"
#include "records/CaptureMeta.h"
#include "records/RecordingPackage.h"
#include "records/SessionManifest.h"
#include "speech/Transcribers.h"

#include <algorithm>

namespace tolva {
namespace {

std::optional<QJsonObject> readMeta(const Path& dir)
{
    auto meta = Json::readObject(CaptureMeta::path(dir));
    if (!meta)
        return std::nullopt;
    return *meta;
}

bool isDictation(const Path& dir)
{
    const auto meta = readMeta(dir);
    return meta && Json::string(*meta, CaptureMeta::Key::kind) == QStringLiteral("dictation");
}

} // namespace

TranscriptionQueue::TranscriptionQueue(Work work, Executor state, Executor worker, Executor main)
    : m_work(std::move(work)), m_state(std::move(state)), m_worker(std::move(worker)), m_main(std::move(main))
{
}

void TranscriptionQueue::enqueue(const Path& dir)
{
    m_state([this, dir] { add({dir}); });
}

void TranscriptionQueue::recoverUnfinished(const Path& library, const QDateTime& launchedAt)
{
    const auto names = Files::list(library);
    if (!names)
        return;
    QStringList captures;
    for (const QString& name : *names) {
        if (RecordingPackage::isCaptureFolder(Paths::join(library, name)))
            captures.append(name);
    }
    // Sorting by name fixes the order whatever the listing gives; it is oldest first as long as
    // folder names sort by time.
    std::stable_sort(captures.begin(), captures.end(), [](const QString& a, const QString& b) { return a < b; });
    std::vector<Path> recovered;
    for (const QString& name : captures) {
        if (m_stopped)
            return;
        const Path dir = Paths::join(library, name);
        const auto meta = readMeta(dir);
        if (!meta || !Json::string(*meta, CaptureMeta::Key::session) ||
            Json::boolean(*meta, CaptureMeta::Key::sessionReady) == true)
            continue;
        // A take this run began is still in the controller's hands, not cut short.
        if (const auto started = Json::string(*meta, QLatin1StringView("startedAt"))) {
            // The launch time is cut to its whole second because a stamp may carry no
            // milliseconds. With a launch at 10:00:05.700, a take stamped 10:00:05 is compared
            // with 10:00:05.000 and left alone; against the full time it would look older than
            // this run.
            if (const auto at = Time::parseIso8601(*started);
                at && *at >= launchedAt.addMSecs(-launchedAt.time().msec()))
                continue;
        }
        const QString status = Json::string(*meta, QLatin1StringView("transcript")).value_or(QStringLiteral("?"));
        const bool paused = Json::boolean(*meta, CaptureMeta::Key::paused) == true;
        Log::write(QStringLiteral("recovery: %1 was cut short (transcript: %2%3) \u2014 re-enqueued")
                       .arg(name, status, paused ? QStringLiteral(", paused") : QString()));
        recovered.push_back(dir);
    }
    if (recovered.empty())
        return;
    // One hand-over for the whole list keeps the oldest-first order strict.
    m_state([this, recovered] { add(recovered); });
}

// Only sets the flag: a folder already being processed is finished, and the next `drain` then
// returns without taking another.
void TranscriptionQueue::stop() { m_stopped = true; }

void TranscriptionQueue::add(std::vector<Path> dirs)
{
    // A queue stopped at quit runs what still reaches it in place: it takes nothing more.
    if (m_stopped)
        return;
    for (Path& dir : dirs)
        m_pending.push_back(std::move(dir));
    // Busy is announced only when the queue was idle, and before `drain`, so that it is posted
    // ahead of the matching false.
    if (!m_running)
        postActivity(true);
    drain();
}

void TranscriptionQueue::drain()
{
    if (m_running || m_pending.empty() || m_stopped)
        return;
    m_running = true;
    const Path dir = m_pending.front();
    m_pending.pop_front();
    m_worker([this, dir] {
        process(dir);
        // The flag is cleared on the state executor, not on the worker. Idle is posted only once
        // nothing is pending, so activity stays on between two folders.
        m_state([this] {
            m_running = false;
            if (m_pending.empty())
                postActivity(false);
            drain();
        });
    });
}

void TranscriptionQueue::postActivity(bool busy)
{
    // The closure holds a copy of the callback rather than `this`, so it does not depend on the
    // queue when it runs.
    if (auto activity = m_work.activity)
        m_main([activity, busy] { activity(busy); });
}

void TranscriptionQueue::process(const Path& dir)
{
    if (isDictation(dir)) {
        if (m_work.finalizeDictation)
            m_work.finalizeDictation(dir);
        return;
    }
    transcribe(dir, Paths::join(dir, QStringLiteral("video.mp4")));
    // These fields are collected and stamped last, in one go. A run cut short before that leaves
    // the session unready, and `recoverUnfinished` takes the folder up again at a later launch.
    QJsonObject extra = CaptureMeta::sessionReady();
    if (!m_work.finishSession || !m_work.finishSession(dir))
        extra.insert(QStringLiteral("sessionError"),
                     QStringLiteral("session.json could not be finished \u2014 read transcript.json and video.mp4 "
                                    "directly"));
    // "page" names the page only once it is there.
    if (m_work.writePage && m_work.writePage(dir))
        extra.insert(QStringLiteral("page"), QStringLiteral("index.html"));
    CaptureMeta::stamp(dir, std::nullopt, extra);
}

void TranscriptionQueue::transcribe(const Path& dir, const Path& video)
{
    const auto meta = readMeta(dir);
    const auto status = meta ? Json::string(*meta, QLatin1StringView("transcript")) : std::nullopt;
    // Returning here skips only the transcript; `process` still finishes the session and the page.
    if (status == QStringLiteral("off"))
        return;
    // The status alone is not enough: with the file gone the video is transcribed again. With both
    // present, a recovered folder keeps its transcript.
    if (status == QStringLiteral("done") && Files::exists(Paths::join(dir, QString::fromLatin1(Transcript::filename))))
        return;
    // The callbacks are tested before `hasEngine` is called, since calling an empty
    // `std::function` throws.
    if (!m_work.hasEngine || !m_work.transcribeVideo || !m_work.hasEngine()) {
        CaptureMeta::stamp(dir, QStringLiteral("unsupported"));
        return;
    }
    CaptureMeta::stamp(dir, QStringLiteral("pending"));
    auto transcript = m_work.transcribeVideo(video);
    // Folds both failures into one result: `written` holds the transcription's error or, if that
    // succeeded, the error of writing the file.
    Result<void> written = transcript ? transcript->write(dir) : Result<void>(failure(transcript.error()));
    if (written) {
        CaptureMeta::stampTranscribed(dir, *transcript);
        Log::write(QStringLiteral("transcribed %1 (%2 words, %3)")
                       .arg(Paths::lastComponent(dir))
                       .arg(transcript->words.size())
                       .arg(transcript->locale));
        return;
    }
    // A recording without narration counts as skipped, not failed. `!transcript` comes first
    // because a failed write leaves a transcript, which has no error to read.
    if (!transcript && TranscriberError::is(transcript.error(), TranscriberError::noAudioTrack)) {
        CaptureMeta::stamp(dir, QStringLiteral("skipped"));
        return;
    }
    const Error& error = written.error();
    Log::failed(QStringLiteral("transcription failed for %1").arg(Paths::lastComponent(dir)), error);
    CaptureMeta::stampTranscriptFailed(dir, error.message);
}

} // namespace tolva
