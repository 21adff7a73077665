#pragma once

// Stand-ins for the services the controller calls, each recording what it was asked and answering as the
// test says. Everything runs on one queue the test drains, so every take is deterministic.

#include "base/Files.h"
#include "base/Log.h"
#include "dictation/CaptureAudio.h"
#include "dictation/CaptureRecords.h"
#include "dictation/Cleaner.h"
#include "dictation/Deliverer.h"
#include "dictation/DictationView.h"
#include "dictation/FieldReader.h"
#include "dictation/LiveWords.h"
#include "dictation/Shaper.h"
#include "platform/Trash.h"
#include "records/TakePause.h"
#include "settings/SettingsStore.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

#include <QStringList>

#include <atomic>
#include <deque>
#include <map>

namespace tolva::test {

/// A test's own log and settings, in a folder of its own.
class TestHome {
public:
    TestHome() : store(dir.file("settings.json"))
    {
        Log::setPath(dir.file("Tolva.log"));
        SettingsStore::overrideStandard(&store);
    }
    ~TestHome() { SettingsStore::overrideStandard(nullptr); }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    TempDir dir;
    SettingsStore store;
};

/// The controller's queues on real threads, as the app gives them: the main loop, two serial queues, and a thread
/// of its own for each piece of background work.
struct RealQueues {
    SerialQueue audio{QStringLiteral("test.dictation")};
    SerialQueue file{QStringLiteral("test.dictation.file")};

    template <class Ports> void bind(Ports& ports)
    {
        ports.clock = &Clock::system();
        ports.main = mainExecutor();
        ports.audio = executorOf(audio);
        ports.file = executorOf(file);
        ports.background = ownThreadExecutor();
        ports.discard = executorOf(file);
    }
    ~RealQueues()
    {
        audio.stop();
        file.stop();
    }
};

/// The one queue that stands for the main thread and every background queue.
class FakeQueue {
public:
    Executor executor()
    {
        return [this](std::function<void()> task) { m_tasks.push_back(std::move(task)); };
    }
    void drain()
    {
        for (int guard = 0; !m_tasks.empty() && guard < 100000; ++guard) {
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            task();
        }
    }
    [[nodiscard]] bool empty() const { return m_tasks.empty(); }

private:
    std::deque<std::function<void()>> m_tasks;
};

class FakeStretch final : public AudioStretch {
public:
    FakeStretch(Path file, std::function<void(const TakeBuffer&)> sink) : file(std::move(file)), sink(std::move(sink))
    {
    }
    void finish(std::function<void(bool, QString)> done) override
    {
        if (whileFinishing)
            whileFinishing();
        finished = true;
        if (fed > 0)
            (void)Files::writeAtomically(file, QByteArray("aac audio"));
        if (holdFinish) {
            held = std::move(done);
            heldOk = fed > 0 && !failWriter;
            return;
        }
        done(fed > 0 && !failWriter, {});
    }
    void cancel() override { cancelled = true; }
    /// Finishes a held stretch. The completion keeps the stretch alive, so it is dropped once it has run.
    void heldDone()
    {
        const auto done = std::exchange(held, nullptr);
        done(heldOk, {});
    }

    Path file;
    std::function<void(const TakeBuffer&)> sink;
    int fed = 0;
    bool finished = false;
    bool cancelled = false;
    bool failWriter = false;
    bool holdFinish = false;
    /// Runs as the file is closed, on the thread that closes it.
    std::function<void()> whileFinishing;
    std::function<void(bool, QString)> held;
    bool heldOk = false;
};

class FakeAudio final : public CaptureAudio {
public:
    explicit FakeAudio(ManualClock& clock) : clock(clock) {}
    /// Buffers stamped with the real monotonic clock, for runs on real threads.
    void talkNow(int buffers, float db = -20)
    {
        std::vector<float> samples(4800, std::pow(10.0f, db / 20.0f));
        for (int i = 0; i < buffers; ++i) {
            ++current->fed;
            current->sink(TakeBuffer{monotonicSeconds(), 0.1, 4800, samples, db});
        }
    }
    MicAccess access() override { return micAccess; }
    void requestAccess(std::function<void(bool)> answer) override { pendingAccess = std::move(answer); }
    Result<std::unique_ptr<AudioStretch>> open(const Path& file, const std::optional<QString>&,
                                               std::function<void(const TakeBuffer&)> sink) override
    {
        opened.append(file);
        if (noMicrophone)
            return failure(Error{QStringLiteral("audio"), CaptureAudio::noDevice, QStringLiteral("no microphone")});
        if (noWriter)
            return failure(Error::plain(QStringLiteral("could not write ") + file));
        auto stretch = std::make_unique<FakeStretch>(file, std::move(sink));
        current = stretch.get();
        return std::unique_ptr<AudioStretch>(std::move(stretch));
    }
    /// Buffers of 0.1 s at `db`, the clock moving with them.
    void talk(double seconds, float db = -20)
    {
        const int count = static_cast<int>(seconds * 10 + 0.5);
        std::vector<float> samples(4800, std::pow(10.0f, db / 20.0f));
        for (int i = 0; i < count; ++i) {
            TakeBuffer buffer{clock.hostTime(), 0.1, 4800, samples, db};
            ++current->fed;
            current->sink(buffer);
            if (afterBuffer)
                afterBuffer();
            clock.advance(0.1);
            if (afterBuffer)
                afterBuffer();
        }
    }

    ManualClock& clock;
    std::function<void()> afterBuffer;
    MicAccess micAccess = MicAccess::authorized;
    std::function<void(bool)> pendingAccess;
    bool noMicrophone = false;
    bool noWriter = false; ///< the audio file cannot be made (a full disk)
    QStringList opened;
    FakeStretch* current = nullptr;
};

class FakeLiveSession final : public LiveSession {
public:
    void append(const TakeBuffer&) override {}
    Task<std::optional<LiveResult>> finish(int64_t) override { return outcome.task(); }
    void cancel() override
    {
        cancelled = true;
        outcome.resolve(std::nullopt);
    }
    Promise<std::optional<LiveResult>> outcome;
    bool cancelled = false;
};

class FakeLive final : public LiveWords {
public:
    std::shared_ptr<LiveSession> start(const std::optional<QString>&, Callbacks callbacks) override
    {
        last = std::make_shared<FakeLiveSession>();
        this->callbacks = callbacks;
        if (callbacks.onStarted)
            callbacks.onStarted(0.05);
        return last;
    }
    std::shared_ptr<FakeLiveSession> last;
    Callbacks callbacks;
};

/// Hears, in every audio file, the text given for its name, else `text`.
class FakeWords final : public FileWords {
public:
    QStringList supportedLocales() override { return {QStringLiteral("en_US")}; }
    QString resolveLocale(const std::optional<QString>&, const QStringList&) override
    {
        return QStringLiteral("en_US");
    }
    Result<Transcript> transcribe(const Path& audio, const QString& locale, CancelToken cancel) override
    {
        auto result = hear(audio, locale, std::move(cancel));
        ++ended;
        return result;
    }
    std::optional<double> audioDuration(const Path&) override
    {
        if (whileMeasuring)
            whileMeasuring();
        return length;
    }

    QString text = QStringLiteral("hello there");
    /// The length of every file, none when it cannot be read.
    std::optional<double> length;
    /// Runs on the measuring thread before a file's length is given.
    std::function<void()> whileMeasuring;
    QMap<QString, QString> byName;
    /// Runs on the transcribing thread before each file is heard, with the caller's cancellation.
    std::function<void(const CancelToken&)> whileHearing;
    QStringList heard;
    bool fail = false;
    /// How many files have been heard to the end of `transcribe`: a test whose reading goes on in the background
    /// waits for it before the fake goes.
    std::atomic_int ended = 0;

private:
    Result<Transcript> hear(const Path& audio, const QString& locale, CancelToken cancel)
    {
        if (whileHearing)
            whileHearing(cancel);
        heard.append(Paths::lastComponent(audio));
        if (fail)
            return failure(Error::plain(QStringLiteral("engine broke")));
        const QString said = byName.value(Paths::lastComponent(audio), text);
        Transcript t;
        t.engine = QStringLiteral("test");
        t.locale = locale;
        t.duration = 1;
        t.text = said;
        double at = 0;
        for (const QString& word : said.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            t.words.push_back({at, at + 0.3, word});
            at += 0.4;
        }
        if (!said.isEmpty())
            t.segments.push_back({0, at, said});
        return t;
    }
};

/// The focus as the tests set it. A `silent` field has its next reading's trip off the main thread parked in
/// `reads`, to come back only once the test drains it, as a reading that takes its time would.
class FakeField final : public FieldReader {
public:
    PasteField snapshot() override { return target ? PasteField(*target) : PasteField::missing(miss); }
    Decided decision(const QString&, const PasteField& field, bool, bool) override
    {
        return {field.field() ? PasteDecision::pasteIt() : PasteDecision::copy(PasteRefusal::noTarget), field};
    }
    std::optional<int32_t> frontmostPid() override { return 42; }
    void startWakeWatch() override { watching = true; }
    void stopWakeWatch() override { watching = false; }

    std::optional<FocusedField> target =
        FocusedField{AppTarget(QStringLiteral("Editor"), QStringLiteral("ed"), std::nullopt), 42};
    PasteRefusal miss = PasteRefusal::noFrontmost;
    bool silent = false;
    FakeQueue reads;
    bool watching = false;
};

class FakeDeliverer final : public Deliverer {
public:
    struct Paste {
        QString text;
        PasteKeys keys;
        double controlWait = 0;
        std::function<void()> posted;
        std::function<void(PasteOutcome, std::optional<PasteRefusal>)> completion;
    };
    void deliver(const QString& text, const PasteField&, const PasteKeys& keys, const QList<Path>&, double controlWait,
                 bool, std::function<void()> posted,
                 std::function<void(PasteOutcome, std::optional<PasteRefusal>)> completion) override
    {
        pastes.push_back({text, keys, controlWait, std::move(posted), std::move(completion)});
    }
    void requestTrustOnce() override { ++trustAsked; }
    void copyTranscript(const QString& text, const std::optional<Path>&) override { copied.append(text); }

    /// Answers the paste `i` as the insertion would.
    void answer(size_t i, PasteOutcome outcome, std::optional<PasteRefusal> refusal = std::nullopt)
    {
        if (outcome == PasteOutcome::sent)
            pastes.at(i).posted();
        pastes.at(i).completion(outcome, refusal);
    }

    std::vector<Paste> pastes;
    QStringList copied;
    int trustAsked = 0;
};

class FakeView final : public DictationView {
public:
    void setCallbacks(Callbacks c) override { callbacks = std::move(c); }
    void present() override { calls.append(QStringLiteral("present")); }
    void speaking() override { calls.append(QStringLiteral("speaking")); }
    void setLevel(double) override {}
    void processing() override { calls.append(QStringLiteral("processing")); }
    void rest() override { calls.append(QStringLiteral("rest")); }
    void chooser(const QList<Agent>& agents, const std::optional<QString>& paste, bool resume, bool check) override
    {
        calls.append(QStringLiteral("chooser agents=%1 paste=%2 resume=%3 check=%4")
                         .arg(agents.size())
                         .arg(paste.value_or(QStringLiteral("-")))
                         .arg(resume)
                         .arg(check));
    }
    void announce(const QString& text, bool error) override
    {
        calls.append((error ? "error " : "notice ") + text);
        (error ? errors : notices).append(text);
    }
    void say(const QString& text, bool) override { said.append(text); }

    [[nodiscard]] QString lastChooser() const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->startsWith(QLatin1String("chooser")))
                return *it;
        }
        return {};
    }

    Callbacks callbacks;
    QStringList calls;
    QStringList said;
    /// The notices shown, by kind.
    QStringList notices;
    QStringList errors;
};

/// Removes fillers ("um") when clean-up is on, and keeps the records as files.
class FakeCleaner final : public Cleaner {
public:
    Traced traced(const QString& text, const std::optional<QString>&, bool cleanup) override
    {
        if (!cleanup)
            return {text, {}};
        QString out = text;
        out.replace(QStringLiteral("um "), QString());
        return {out.trimmed(), {}};
    }
    Result<void> writeDelivered(const QString& text, const Path& dir, const std::optional<QString>&,
                                const std::vector<Edit>&, bool, const QDateTime&) override
    {
        return Files::writeAtomically(Paths::join(dir, QStringLiteral("delivered.json")), text.toUtf8());
    }
    Result<void> writeShape(const ShapingOutcome& outcome, const Path& dir) override
    {
        return Files::writeAtomically(Paths::join(dir, QStringLiteral("shape.json")),
                                      outcome.text.value_or(QString()).toUtf8());
    }
};

/// Joins part files by putting their bytes one after the other; each stretch counts as one second.
class FakeJoiner final : public StretchJoiner {
public:
    Result<std::optional<Joined>> joinStretches(const Path& dir, const QString& audio,
                                                const std::function<void(const Joined&)>& beforeCommit) override
    {
        if (whileJoining)
            whileJoining();
        const TakePause::Plan plan = TakePause::plan(*Files::list(dir), audio);
        if (plan.kind != TakePause::Plan::Kind::join)
            return std::optional<Joined>();
        Joined joined;
        QByteArray bytes;
        std::vector<double> durations;
        for (const QString& part : plan.files) {
            bytes += *Files::read(Paths::join(dir, part));
            joined.parts.append(part);
            durations.push_back(1);
        }
        joined.starts = TakePause::starts(durations);
        joined.duration = static_cast<double>(durations.size());
        beforeCommit(joined);
        (void)Files::writeAtomically(Paths::join(dir, audio), bytes);
        for (const QString& part : plan.files)
            (void)Files::remove(Paths::join(dir, part));
        return std::optional<Joined>(joined);
    }
    /// Runs as a paused take is finished, before its parts are joined.
    std::function<void()> whileJoining;
};

class FakeAgents final : public AgentDirectory {
public:
    QList<Listener> live() override { return listeners; }
    void wake(const QString& target, const Path& folder) override { woken.append(target + " " + folder); }
    void recordSent(const QString& id, const Path&, const QDateTime&) override { sent.append(id); }
    QList<Listener> listeners;
    QStringList woken;
    QStringList sent;
};

/// Moves what it is given into a folder of its own, as the desktop's Trash would.
class FakeTrash final : public Trash {
public:
    explicit FakeTrash(Path folder) : folder(std::move(folder)) {}
    Result<void> moveToTrash(const Path& path) override
    {
        trashed.append(Paths::lastComponent(path));
        (void)Files::makeFolder(folder);
        return Files::move(path, Paths::join(folder, Paths::lastComponent(path) + QString::number(trashed.size())),
                           Files::Replace::no);
    }
    Path folder;
    QStringList trashed;
};

} // namespace tolva::test
