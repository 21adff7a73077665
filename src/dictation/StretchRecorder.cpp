/*
 * Records one stretch of a take, from its folder to the closed file. open() makes or reuses the
 * folder, starts live transcription and then the audio, whose buffers arrive in take(); there they
 * are counted, passed to the live session and judged for voice. close(), abort() and
 * closeForQuit() end the stretch, and once one of them has cleared `m_active` the others leave the
 * recording alone. The state these calls share is kept under `m_mutex`, and the hooks are called
 * after it is released. Finishing the writer and moving or stamping files also happen outside the
 * lock.
 */
#include "dictation/StretchRecorder.h"

#include "agents/CaptureSeal.h"
#include "base/AppInfo.h"
#include "base/Files.h"
#include "base/Log.h"
#include "base/Time.h"
#include "dictation/TakeMeta.h"
#include "dictation/TrashBin.h"
#include "records/CaptureMeta.h"
#include "records/RecordingPackage.h"
#include "records/TakePause.h"

#include <cmath>

namespace tolva {
namespace {

constexpr double sampleRate = 48'000;

QString sinceMs(const QDateTime& from)
{
    return QString::number(static_cast<double>(from.msecsTo(QDateTime::currentDateTimeUtc())), 'f', 0);
}

/// The level of a buffer measured from its samples, or none when it has none.
std::optional<float> sampleLevel(std::span<const float> samples)
{
    if (samples.empty())
        return std::nullopt;
    double sum = 0;
    for (float s : samples)
        sum += static_cast<double>(s) * static_cast<double>(s);
    const double meanSquare = sum / static_cast<double>(samples.size());
    // Full scale is 0 dB: samples all at 0.5 have a mean square of 0.25, and 10 times its
    // logarithm is about -6 dB. Digital silence gets -160, because the logarithm of 0 is minus
    // infinity.
    return meanSquare > 0 ? static_cast<float>(10 * std::log10(meanSquare)) : -160.0f;
}

} // namespace

StretchRecorder::StretchRecorder(Spec spec, Hooks hooks, Ports ports)
    : m_spec(std::move(spec)), m_hooks(std::move(hooks)), m_ports(std::move(ports))
{
    m_shapeStream = m_spec.stream;
}

Result<Path> StretchRecorder::uniqueDir(const Path& library, const QDateTime& now)
{
    if (auto made = Files::makeFolder(library); !made)
        return failure(made.error());
    const QString name = RecordingPackage::folderName(now);
    const QString ext = QLatin1Char('.') + QLatin1String(RecordingPackage::ext);
    // Tries the plain name, then the suffixes -1 to -49 put before the extension, so `a.x` becomes
    // `a-1.x`. `ext` carries its dot, and the name is taken to end in it.
    for (int n = 0; n < 50; ++n) {
        QString candidate = name;
        if (n > 0)
            candidate = name.left(name.size() - ext.size()) + QLatin1Char('-') + QString::number(n) + ext;
        const Path dir = Paths::join(library, candidate);
        // Only a name already there moves the search on; an error from making the folder ends it.
        if (Files::exists(dir))
            continue;
        // A link put in its place meanwhile would lead the take's records out of the library.
        if (auto made = Files::makeOwnFolder(dir); !made)
            return failure(made.error());
        return dir;
    }
    return failure(
        Error::tolva(Error::Tolva::noCaptureFolder, QStringLiteral("Could not create a unique dictation folder.")));
}

Result<void> StretchRecorder::writeOpeningMeta(const Path& dir)
{
    const QString version = AppInfo::version();
    const QJsonObject meta =
        CaptureMeta::opening(Paths::lastComponent(dir), Time::iso8601(QDateTime::currentDateTimeUtc()),
                             QStringLiteral("Tolva ") + (version.isEmpty() ? QStringLiteral("?") : version),
                             AppInfo::helperPath(QStringLiteral("tolva")));
    // Without its opening metadata the take does not start; a mark that fails is only logged, and
    // the take goes on unmarked.
    if (auto created = CaptureMeta::create(dir, meta); !created)
        return created;
    // Only the words of a folder Tolva made itself are ever marked as the person's.
    if (auto marked = CaptureSeal::markRecorded(dir); !marked)
        Log::write(QStringLiteral("dictation: could not mark %1 as recorded here: %2")
                       .arg(Paths::lastComponent(dir), marked.error().message));
    return {};
}

void StretchRecorder::setAside(const Path& file, int part)
{
    if (auto moved = TakePause::setAside(file, part); !moved)
        Log::write(QStringLiteral("dictation: could not set %1 aside: %2")
                       .arg(Paths::lastComponent(file), moved.error().message));
}

std::optional<Path> StretchRecorder::openFolder()
{
    Path dir;
    // A resumed take already has its folder and metadata, so just the stretch's own file name is
    // worked out, and that name is set aside before open() passes the path to the audio port.
    if (m_spec.resume) {
        dir = m_spec.resume->dir;
        m_file = Paths::join(dir, TakePause::partName(m_spec.part));
        setAside(m_file, m_spec.part);
    } else {
        auto made = uniqueDir(m_spec.settings.library, QDateTime::currentDateTimeUtc());
        if (!made) {
            Log::write(QStringLiteral("dictation: start failed: ") + made.error().message);
            return std::nullopt;
        }
        dir = *made;
        {
            // Stored before the metadata is written, so that abort() finds the folder and can
            // trash it when that write fails.
            std::lock_guard lock(m_mutex);
            m_dir = dir;
        }
        if (auto written = writeOpeningMeta(dir); !written) {
            Log::write(QStringLiteral("dictation: start failed: ") + written.error().message);
            return std::nullopt;
        }
        m_file = Paths::join(dir, QString::fromLatin1(CaptureMeta::audioName));
        Log::write(
            QStringLiteral("dictation: capture %1 folder %2").arg(m_spec.id.description(), Paths::lastComponent(dir)));
    }
    {
        std::lock_guard lock(m_mutex);
        m_dir = dir;
    }
    return dir;
}

void StretchRecorder::startLive()
{
    LiveWords::Callbacks callbacks;
    const QDateTime pressedAt = m_spec.pressedAt;
    callbacks.onStarted = [pressedAt, started = m_hooks.liveStarted](double setup) {
        Log::write(QStringLiteral("dictation: live started +%1ms (setup %2ms)")
                       .arg(sinceMs(pressedAt), QString::number(setup * 1000, 'f', 0)));
        if (started)
            started();
    };
    // Words, or speech that the engine's detector heard: either keeps the take from being judged stray.
    // The level of the sound alone misses speech that is faint or has no pause to learn the room from.
    const auto heard = [weak = weak_from_this()](bool words) {
        auto self = weak.lock();
        if (!self)
            return;
        bool active = false;
        {
            std::lock_guard lock(self->m_mutex);
            // Words or voice that come after the stretch has ended leave the flags alone, so they
            // cannot alter what close() decided. The hook waits until the lock is released, since
            // voiced() and samples() take the same lock and would block if the hook asked them.
            active = self->m_active;
            if (active)
                (words ? self->m_stretchWords : self->m_stretchVoice) = true;
        }
        if (active && self->m_hooks.heard)
            self->m_hooks.heard();
    };
    callbacks.onWords = [heard] { heard(true); };
    callbacks.onVoice = [heard, pressedAt] {
        Log::write(QStringLiteral("dictation: voice heard by the engine +%1ms").arg(sinceMs(pressedAt)));
        heard(false);
    };
    if (auto stream = m_shapeStream)
        callbacks.onText = [stream](const QString& text, const QString& locale) { stream->heard(text, locale); };
    // Started before the lock is taken, because the callbacks for words and voice take `m_mutex`
    // themselves.
    auto live = m_ports.live->start(m_spec.settings.locale, std::move(callbacks));
    std::lock_guard lock(m_mutex);
    m_live = std::move(live);
}

StretchRecorder::Opened StretchRecorder::open()
{
    const std::optional<Path> folder = openFolder();
    if (!folder)
        return Opened::failed;
    const Path dir = *folder;
    if (m_hooks.folderMade)
        m_hooks.folderMade(dir);
    // Live transcription starts before the audio, so the first buffers already find `m_live` set.
    if (m_spec.settings.liveTranscription && m_ports.live)
        startLive();

    auto opened =
        m_ports.audio->open(m_file, m_spec.settings.microphone, [weak = weak_from_this()](const TakeBuffer& buffer) {
            if (auto self = weak.lock())
                self->take(buffer);
        });
    if (!opened) {
        if (opened.error().code == CaptureAudio::noDevice) {
            Log::write(QStringLiteral("dictation: no capture device"));
            return Opened::noDevice;
        }
        Log::write(QStringLiteral("dictation: start failed: ") + opened.error().message);
        return Opened::failed;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stretch = std::move(*opened);
        // Buffers that arrive before this line are dropped by take(). `m_active` is copied rather
        // than assumed true, because the stretch may have been ended while the audio was opening.
        m_accepting = m_active;
    }
    Log::write(QStringLiteral("dictation: session running +%1ms").arg(sinceMs(m_spec.pressedAt)));
    // The paused mark is cleared only once the audio runs, so a resume that fails to open leaves
    // that mark alone. A stamp that fails does not stop the recording.
    if (m_spec.resume) {
        if (auto stamped = TakeMeta::write(dir, {{CaptureMeta::Key::paused, false}}); !stamped)
            Log::write(QStringLiteral("dictation: could not stamp the resume: ") + stamped.error().message);
    }
    return Opened::running;
}

void StretchRecorder::take(const TakeBuffer& buffer)
{
    std::optional<double> first;
    bool voice = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_accepting)
            return;
        // The first accepted buffer sets the zero point that times() measures from.
        if (!m_sessionStarted) {
            m_sessionStarted = true;
            m_firstTime = buffer.time;
            first = buffer.time;
        }
        m_lastTime = buffer.time;
        m_lastEnd = buffer.duration > 0 ? buffer.time + buffer.duration : buffer.time;
        ++m_appended;
        m_liveFrames += buffer.frames;
        if (m_live)
            m_live->append(buffer);
        // With no duration given, the frames decide: 4800 frames at 48,000 a second are 0.1 s.
        const double seconds = buffer.duration > 0 ? buffer.duration : static_cast<double>(buffer.frames) / sampleRate;
        const float level = sampleLevel(buffer.samples).value_or(buffer.channelDb);
        voice = m_voiceRun.hear(level, seconds);
        // The flag is not lowered by later silence: one voiced buffer marks the whole stretch.
        if (voice)
            m_stretchVoice = true;
    }
    if (first) {
        // The capture time on the shared monotonic clock lets a measurement set it beside the key press.
        Log::write(QStringLiteral("dictation: first sample +%1ms (taken at %2 s)")
                       .arg(sinceMs(m_spec.pressedAt), QString::number(*first, 'f', 4)));
        if (m_hooks.firstSample)
            m_hooks.firstSample(*first);
    }
    if (m_hooks.buffer)
        m_hooks.buffer(buffer.channelDb, voice);
}

// The caller holds `m_mutex`. The live session is cancelled here, which is why close() does not
// use this method: there the session may still deliver its words.
void StretchRecorder::stopTaking()
{
    m_active = false;
    m_accepting = false;
    if (m_live) {
        m_live->cancel();
        m_live.reset();
    }
}

bool StretchRecorder::voiced() const
{
    std::lock_guard lock(m_mutex);
    return m_active && (m_stretchVoice || m_stretchWords);
}

int64_t StretchRecorder::samples() const
{
    std::lock_guard lock(m_mutex);
    // After the end the answer is 1, not 0, so a question still under way is not told that nothing
    // arrived.
    if (!m_active)
        return 1;
    return m_appended + (m_sessionStarted ? 1 : 0);
}

StretchRecorder::Times StretchRecorder::times() const
{
    // The caller holds `m_mutex`. With a first buffer at 10.0 s and a last one at 12.0 s lasting
    // 0.5 s, this gives 10.0, then 2.0 up to the last buffer's start and 2.5 up to its end. A
    // single buffer gives 0 for the middle value.
    if (!m_sessionStarted)
        return {};
    return {m_firstTime, m_lastTime - m_firstTime, m_lastEnd - m_firstTime};
}

void StretchRecorder::finishOrCancel(std::unique_ptr<AudioStretch> stretch, int64_t samples, std::function<void()> then)
{
    Executor file = m_ports.file;
    // `then` goes to the file executor in each case: after the writer has finished, after the
    // cancel, or at once when there is no writer. Callers move or remove files in it, which must
    // not happen while the writer still works on them.
    if (stretch && CaptureFlow::letGo(samples) == CaptureFlow::LetGo::finishThenTrash) {
        // The writer must be let go of only after it finished; it is kept alive until then.
        std::shared_ptr<AudioStretch> held(std::move(stretch));
        held->finish([held, file, then](bool, const QString&) { file(then); });
        return;
    }
    if (stretch)
        stretch->cancel();
    file(std::move(then));
}

void StretchRecorder::close(bool discard, bool judgeEmpty, int strokes, double before, std::function<void(Closed)> done)
{
    const QString id = m_spec.id.description();
    Closed record;
    record.id = m_spec.id;
    record.part = m_spec.part;
    record.stretch = m_spec.stretch;
    record.before = before;
    record.settings = m_spec.settings;

    std::unique_lock lock(m_mutex);
    // Already ended: `done` still gets an answer, marked as dropped, so the caller is not left
    // waiting.
    if (!m_active) {
        lock.unlock();
        record.drop = true;
        m_ports.file([done, record] { done(record); });
        return;
    }
    m_active = false;
    m_accepting = false;
    const bool started = m_sessionStarted;
    const Times t = times();
    const bool voiced = m_stretchVoice || m_stretchWords;
    // Voice outweighs a request to discard, as it may have been heard between the stray verdict
    // and this stop.
    const bool drop = discard && !voiced;
    if (discard && voiced)
        Log::write(QStringLiteral("dictation: capture %1 not stray after all: voice by its stop; kept").arg(id));
    const bool empty =
        judgeEmpty && CaptureFlow::isEmptyStop(started ? t.length : 0, voiced, strokes, m_spec.part == 1);
    // Without a sample the stretch is still kept when something was drawn, unless it was judged
    // empty. keepStretch() then finds nothing appended and reports the audio as failed, but the
    // folder stays.
    const bool toss = drop || empty || (!started && strokes == 0);
    const QString tossWhy = drop    ? QStringLiteral("stray")
                            : empty ? QStringLiteral("empty")
                                    : QStringLiteral("no sample");
    logLevels();
    std::shared_ptr<LiveSession> live = std::move(m_live);
    // The session of a kept stretch is told how many frames it was given, and its outcome travels
    // in the record; that of a tossed one is cancelled, since its words have no use.
    if (live) {
        if (toss)
            live->cancel();
        else
            record.liveOutcome = live->finish(m_liveFrames);
    }
    if (m_shapeStream) {
        m_shapeStream->end();
        record.stream = std::move(m_shapeStream);
    }
    record.dir = m_dir;
    record.live = toss ? nullptr : live;
    record.length = t.length;
    record.duration = t.duration;
    record.zeroHost = t.zeroHost;
    record.pressedAt = m_spec.pressedAt;
    const int64_t appended = m_appended;
    // The writer is taken out under the lock and finished outside it, so take() is not held up
    // while the file closes.
    std::unique_ptr<AudioStretch> stretch = std::move(m_stretch);
    lock.unlock();

    if (toss) {
        if (empty)
            Log::write(QStringLiteral("dictation: capture %1 empty (%2 s, no voice, no marks)")
                           .arg(id, QString::number(t.length, 'f', 2)));
        record.drop = true;
        record.empty = empty;
        tossStretch(std::move(record), std::move(stretch), started ? appended : 0, tossWhy, std::move(done));
        return;
    }
    keepStretch(std::move(record), std::move(stretch), appended, std::move(done));
}

void StretchRecorder::logLevels() const
{
    Log::write(QStringLiteral("dictation: capture %1 stretch %2 levels peak %3 dB, floor %4 dB, longest voice %5 s, "
                              "live words %6")
                   .arg(m_spec.id.description())
                   .arg(m_spec.part)
                   .arg(QString::number(m_voiceRun.peak(), 'f', 0), QString::number(m_voiceRun.floor(), 'f', 0),
                        QString::number(m_voiceRun.longest(), 'f', 2),
                        m_stretchWords ? QStringLiteral("yes") : QStringLiteral("no")));
}

void StretchRecorder::tossStretch(Closed record, std::unique_ptr<AudioStretch> stretch, int64_t samples,
                                  const QString& why, std::function<void(Closed)> done)
{
    const TrashBin* trash = m_ports.trash;
    const int part = m_spec.part;
    finishOrCancel(std::move(stretch), samples, [record, trash, part, why, done] {
        // The first stretch owns the folder, so all of it goes to the trash; a later one removes
        // just its own file, because the folder holds the stretches before it.
        if (record.dir) {
            if (part < 2) {
                if (trash)
                    trash->toTrash(*record.dir, why);
            } else {
                (void)Files::remove(Paths::join(*record.dir, TakePause::partName(part)));
            }
        }
        done(record);
    });
}

void StretchRecorder::keepStretch(Closed record, std::unique_ptr<AudioStretch> stretch, int64_t appended,
                                  std::function<void(Closed)> done)
{
    const int part = m_spec.part;
    const QDateTime pressedAt = m_spec.pressedAt;
    Executor file = m_ports.file;
    auto fileClosed = [record, part, pressedAt, done](bool failed) mutable {
        Log::write(QStringLiteral("dictation: file closed +%1ms").arg(sinceMs(pressedAt)));
        record.failed = failed;
        // A failed first stretch stays in its folder with stamps that say so; a failed later one
        // has its file set aside, and the metadata of the take is left as it was. A good file gets
        // no stamp here, just the report to `done`.
        if (failed) {
            if (record.live)
                record.live->cancel();
            if (record.dir) {
                if (part < 2) {
                    (void)TakeMeta::write(
                        *record.dir, TakeMeta::closedStamps(record.duration, record.zeroHost, TakeMeta::Audio::failed));
                } else {
                    setAside(Paths::join(*record.dir, TakePause::partName(part)), part);
                    Log::write(QStringLiteral("dictation: stretch %1 of %2 not saved")
                                   .arg(part)
                                   .arg(Paths::lastComponent(*record.dir)));
                }
            }
        }
        done(record);
    };
    // No writer means that the audio did not open before the stop; the stretch counts as failed,
    // reported on the file executor like the other outcomes.
    if (!stretch) {
        Log::write(
            QStringLiteral("dictation: writer not writing at stop: status=-1 error=nil appended=%1").arg(appended));
        file([fileClosed]() mutable { fileClosed(true); });
        return;
    }
    std::shared_ptr<AudioStretch> held(std::move(stretch));
    held->finish([held, file, fileClosed, appended](bool whole, const QString& error) mutable {
        // A file that closed well but never got a buffer counts as failed too.
        const bool ok = whole && appended > 0;
        if (!ok)
            Log::write(QStringLiteral("dictation: writer failed: ") +
                       (!error.isEmpty() ? error : QStringLiteral("empty file (%1 samples)").arg(appended)));
        file([fileClosed, ok]() mutable { fileClosed(!ok); });
    });
}

void StretchRecorder::abort()
{
    std::unique_lock lock(m_mutex);
    if (!m_active)
        return;
    stopTaking();
    if (m_shapeStream) {
        m_shapeStream->end();
        m_shapeStream.reset();
    }
    std::optional<Path> target;
    // A resumed take gives up just this stretch's file, so what was recorded before the pause
    // stays; a new take gives up the whole folder.
    if (m_dir)
        target = m_spec.resume ? Paths::join(*m_dir, TakePause::partName(m_spec.part)) : *m_dir;
    const QString why = m_spec.resume ? QStringLiteral("stretch %1 never got going").arg(m_spec.part)
                                      : QStringLiteral("never got going");
    const int64_t samples = m_sessionStarted ? m_appended : 0;
    std::unique_ptr<AudioStretch> stretch = std::move(m_stretch);
    lock.unlock();
    const TrashBin* trash = m_ports.trash;
    finishOrCancel(std::move(stretch), samples, [trash, target, why] {
        if (target && trash && Files::exists(*target))
            trash->toTrash(*target, why);
    });
}

void StretchRecorder::closeForQuit(double before, std::function<void()> closed)
{
    std::unique_lock lock(m_mutex);
    // With no audio to close, `closed` runs straight away, so that quitting does not wait for a
    // callback that would not come.
    if (!m_active || !m_stretch || !m_sessionStarted || !m_dir) {
        lock.unlock();
        closed();
        return;
    }
    stopTaking();
    const Times t = times();
    const Path dir = *m_dir;
    const int part = m_spec.part;
    const QString id = m_spec.id.description();
    std::shared_ptr<AudioStretch> held(std::move(m_stretch));
    lock.unlock();
    // The stamps are written right in the writer's callback, not through the file executor, and
    // `closed` runs only after them, so quitting cannot overtake the metadata.
    held->finish([held, t, dir, part, id, before, closed](bool whole, const QString&) {
        QJsonObject extra;
        if (part < 2) {
            extra = TakeMeta::closedStamps(t.duration, t.zeroHost,
                                           whole ? TakeMeta::Audio::whole : TakeMeta::Audio::failed);
        } else {
            // A later stretch leaves the take paused, with its length so far: 12 s before and 3.5
            // s here give 15.5 s.
            extra = TakePause::pausedMeta(std::nullopt, before + t.length, TakeMeta::now());
        }
        (void)TakeMeta::write(dir, extra);
        Log::write(QStringLiteral("dictation: capture %1 stretch %2 closed at quit (%3)")
                       .arg(id)
                       .arg(part)
                       .arg(whole ? QStringLiteral("whole") : QStringLiteral("failed")));
        closed();
    });
}

} // namespace tolva
