#pragma once

#include "dictation/CaptureAudio.h"
#include "dictation/DictationTypes.h"
#include "dictation/VoiceRun.h"

#include <mutex>

namespace tolva {

class TrashBin;

/// The recording of one stretch: its folder or part file, the AAC writer, the voice detector, the live
/// transcription and the streaming shaper. It lives on the audio side; every call but the hooks' targets
/// comes from the controller's audio queue, and buffers from the microphone's thread. Once closed or
/// aborted it takes nothing more, so a late buffer or a second close finds it inert.
class StretchRecorder : public std::enable_shared_from_this<StretchRecorder> {
public:
    struct Spec {
        CaptureFlow::ID id;
        int part = 1;
        int stretch = 0;
        QDateTime pressedAt;
        std::optional<Resume> resume;
        std::shared_ptr<ShapingStream> stream;
        TakeSettings settings;
    };
    /// Called on the audio side; the controller moves them to the main thread.
    struct Hooks {
        std::function<void(const Path& dir)> folderMade;
        std::function<void(double firstTime)> firstSample;
        std::function<void(double channelDb, bool voice)> buffer;
        std::function<void()> liveStarted;
        std::function<void()> heard; ///< the live transcription heard words, or its voice detector speech
    };
    struct Ports {
        CaptureAudio* audio = nullptr;
        LiveWords* live = nullptr;
        const TrashBin* trash = nullptr;
        Executor file;
    };

    StretchRecorder(Spec spec, Hooks hooks, Ports ports);

    /// Makes the folder and the writer and opens the microphone. An error has been logged; the caller aborts.
    enum class Opened { running, noDevice, failed };
    [[nodiscard]] Opened open();

    /// Closes the stretch and hands its record to `done`, from the file queue, exactly once.
    void close(bool discard, bool judgeEmpty, int strokes, double before, std::function<void(Closed)> done);
    /// Lets go of a stretch that never got going: its folder or part file goes to the Trash.
    void abort();
    /// At quit: closes the file and stamps meta.json; `closed` runs once, on any thread, whatever happens.
    void closeForQuit(double before, std::function<void()> closed);

    /// Voice was heard by the detector or the live words, while the stretch still records.
    [[nodiscard]] bool voiced() const;
    /// Samples seen: the appended ones, one more once the file's time started; 1 once the stretch is over.
    [[nodiscard]] int64_t samples() const;
    [[nodiscard]] const Spec& spec() const { return m_spec; }

    /// The first folder name free in `library` for a take made at `now`; error 13 after 50 names.
    [[nodiscard]] static Result<Path> uniqueDir(const Path& library, const QDateTime& now);
    [[nodiscard]] static Result<void> writeOpeningMeta(const Path& dir);
    /// Moves a file that is in the way of a stretch file to its unfinished name.
    static void setAside(const Path& file, int part);

private:
    /// The stretch's folder, made with its opening meta.json or the paused take's; nothing when it cannot be.
    [[nodiscard]] std::optional<Path> openFolder();
    void startLive();
    void take(const TakeBuffer& buffer);
    /// Under the lock: the stretch's sound levels, in the log.
    void logLevels() const;
    /// A stretch that is not kept: its file goes, and the take's folder with the first stretch.
    void tossStretch(Closed record, std::unique_ptr<AudioStretch> stretch, int64_t samples, const QString& why,
                     std::function<void(Closed)> done);
    /// A kept stretch: its file is finished, and a file that is not whole is stamped or set aside.
    void keepStretch(Closed record, std::unique_ptr<AudioStretch> stretch, int64_t appended,
                     std::function<void(Closed)> done);
    /// Under the lock: the stretch takes nothing more, and its live words are let go.
    void stopTaking();
    void finishOrCancel(std::unique_ptr<AudioStretch> stretch, int64_t samples, std::function<void()> then);
    struct Times {
        double zeroHost = 0;
        double duration = 0;
        double length = 0;
    };
    [[nodiscard]] Times times() const;

    Spec m_spec;
    Hooks m_hooks;
    Ports m_ports;

    mutable std::mutex m_mutex;
    bool m_accepting = false;
    bool m_active = true;
    std::optional<Path> m_dir;
    Path m_file;
    std::unique_ptr<AudioStretch> m_stretch;
    bool m_sessionStarted = false;
    int64_t m_appended = 0;
    int64_t m_liveFrames = 0;
    double m_firstTime = 0;
    double m_lastTime = 0;
    double m_lastEnd = 0;
    CaptureFlow::VoiceRun m_voiceRun;
    bool m_stretchVoice = false;
    bool m_stretchWords = false;
    std::shared_ptr<LiveSession> m_live;
    std::shared_ptr<ShapingStream> m_shapeStream;
};

} // namespace tolva
