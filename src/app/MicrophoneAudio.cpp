/*
 * Records a microphone into an audio file and joins the files of a take's stretches. open()
 * creates the writer first, then the capture, and returns a stretch that owns both. Buffers arrive
 * through take(), which appends under a mutex and then passes them to the sink; finish() and
 * cancel() stop the capture before they take the writer away, and without a writer a buffer is
 * ignored. The joiner converts types and error codes around DictationAudio.
 */
#include "app/MicrophoneAudio.h"

#include "base/Log.h"
#include "platform/AudioFiles.h"
#include "platform/Microphone.h"
#include "speech/AudioJoin.h"

#include <mutex>

namespace tolva {
namespace {

class MicrophoneStretch final : public AudioStretch {
public:
    explicit MicrophoneStretch(std::unique_ptr<AudioWriter> writer) : m_writer(std::move(writer)) {}
    ~MicrophoneStretch() override { stopCapture(); }

    void setCapture(std::unique_ptr<AudioCapture> capture) { m_capture = std::move(capture); }

    void take(const AudioBuffer& buffer, const std::function<void(const TakeBuffer&)>& sink)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_writer)
                return;
            // The format of the samples as they reach the writer, once per stretch.
            if (!m_loggedFormat) {
                m_loggedFormat = true;
                Log::write(QStringLiteral("dictation: mic format 1 ch, %1 Hz, Float32").arg(buffer.rate));
            }
            // A failed append (a full disk) is logged once, and the take goes on: it hears, shows its level and
            // keeps its live words, and the file's state decides at the stop what is said about it.
            if (auto appended = m_writer->append(buffer.samples); !appended) {
                if (!m_loggedAppendFail) {
                    m_loggedAppendFail = true;
                    Log::write(QStringLiteral("dictation: append failed: ") + appended.error().message);
                }
            } else {
                ++m_appended;
            }
        }
        // Called after the lock is released, so the sink does not run while holding the mutex that
        // finish() and cancel() need.
        sink(TakeBuffer{buffer.time, buffer.seconds(), static_cast<int64_t>(buffer.samples.size()), buffer.samples,
                        static_cast<float>(buffer.decibels())});
    }

    void finish(std::function<void(bool, QString)> done) override
    {
        // Stopped before the lock is taken, because a buffer still in take() needs the same mutex
        // to get done.
        stopCapture();
        std::unique_ptr<AudioWriter> writer;
        int64_t appended = 0;
        {
            std::lock_guard lock(m_mutex);
            // Moving the writer out makes a second finish(), or one after cancel(), end with "no
            // writer", and lets the writer finish without the lock.
            writer = std::move(m_writer);
            appended = m_appended;
        }
        if (!writer) {
            done(false, QStringLiteral("no writer"));
            return;
        }
        const Result<void> finished = writer->finish();
        // m_appended counts successful appends, so a file whose appends all failed is reported as
        // empty too. If the writer cannot finish, its own error is reported instead.
        if (finished && appended == 0) {
            done(false, QStringLiteral("empty file (0 samples)"));
            return;
        }
        done(finished.has_value(), finished ? QString() : finished.error().message);
    }

    void cancel() override
    {
        stopCapture();
        std::lock_guard lock(m_mutex);
        if (m_writer)
            m_writer->cancel();
        m_writer.reset();
    }

private:
    void stopCapture()
    {
        // After stop no buffer arrives, so the writer is the file's alone.
        if (m_capture)
            m_capture->stop();
    }

    std::mutex m_mutex;
    std::unique_ptr<AudioWriter> m_writer;
    std::unique_ptr<AudioCapture> m_capture;
    int64_t m_appended = 0;
    bool m_loggedAppendFail = false;
    bool m_loggedFormat = false;
};

} // namespace

MicrophoneAudio::MicrophoneAudio(Microphone& microphone, AudioFiles& files) : m_microphone(microphone), m_files(files)
{
}

Result<std::unique_ptr<AudioStretch>> MicrophoneAudio::open(const Path& file, const std::optional<QString>& deviceUID,
                                                            std::function<void(const TakeBuffer&)> sink)
{
    auto writer = m_files.createWriter(file);
    if (!writer)
        return failure(writer.error());
    auto stretch = std::make_unique<MicrophoneStretch>(std::move(*writer));
    // The handler keeps a plain pointer: the stretch owns the capture and stops it in its
    // destructor, and moving the unique_ptr does not change the address. A buffer may come before
    // setCapture(), since take() does not use m_capture.
    MicrophoneStretch* target = stretch.get();
    CaptureHandlers handlers;
    handlers.onBuffer = [target, sink = std::move(sink)](const AudioBuffer& buffer) { target->take(buffer, sink); };
    handlers.onError = [](const Error& error) {
        Log::write(QStringLiteral("dictation: the microphone stopped: ") + error.message);
    };
    auto capture = m_microphone.open(deviceUID, std::move(handlers));
    if (!capture) {
        // Without a capture, the file just created is given up through the writer's cancel().
        stretch->cancel();
        if (capture.error().is(MicrophoneError::domain, MicrophoneError::noDevice))
            return failure(Error{capture.error().domain, CaptureAudio::noDevice, capture.error().message});
        return failure(capture.error());
    }
    stretch->setCapture(std::move(*capture));
    return std::unique_ptr<AudioStretch>(std::move(stretch));
}

Result<std::optional<StretchJoiner::Joined>>
FileStretchJoiner::joinStretches(const Path& dir, const QString& audio,
                                 const std::function<void(const Joined&)>& beforeCommit)
{
    auto convert = [](const DictationAudio::Joined& j) { return Joined{j.parts, j.starts, j.duration, j.setAside}; };
    auto joined = DictationAudio::joinStretches(m_files, dir, audio,
                                                [&](const DictationAudio::Joined& j) { beforeCommit(convert(j)); });
    if (!joined) {
        // The domain and message stay and only the code is mapped, so that the code alone tells
        // the case: a 1 from another domain becomes -1.
        Error error = joined.error();
        if (error.is(DictationAudio::errorDomain, DictationAudio::nothingReadable))
            error.code = StretchJoiner::nothingReadable;
        else if (error.code == StretchJoiner::nothingReadable)
            error.code = -error.code; // another domain's code 1 is not "nothing readable"
        return failure(error);
    }
    // Success with nothing joined is passed on as an empty optional, distinct from a failure.
    if (!*joined)
        return std::optional<Joined>();
    return std::optional<Joined>(convert(**joined));
}

} // namespace tolva
