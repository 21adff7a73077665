#pragma once

#include "base/Lifetime.h"
#include "base/SerialQueue.h"
#include "dictation/AgentOffers.h"
#include "dictation/CaptureRecords.h"
#include "dictation/Cleaner.h"
#include "dictation/Deadlines.h"
#include "dictation/Deliverer.h"
#include "dictation/DeliveryQueue.h"
#include "dictation/DictationTypes.h"
#include "dictation/DictationView.h"
#include "dictation/Finalizer.h"
#include "dictation/LateStops.h"
#include "dictation/LiveChecks.h"
#include "dictation/OfferBar.h"
#include "dictation/PausedTake.h"
#include "dictation/StretchGuards.h"
#include "dictation/TakeLog.h"
#include "dictation/TrashBin.h"
#include "dictation/WorkInFlight.h"
#include "records/TakePause.h"
#include "settings/HoldKey.h"

#include <atomic>
#include <cassert>
#include <set>

namespace tolva {

class StretchRecorder;
class Trash;

/// The one controller of takes, from the press that starts one to the delivery of its words. It asks the
/// capture rules what each input means, and hands the work to its collaborators: a recorder and guards per
/// stretch, the finalizer, the delivery queue, the chooser bar, the paused take, the late stops, the Trash.
/// Only it changes the phase. It lives on the main thread and takes its clock, its queues and the services
/// it calls from outside.
class Dictation {
public:
    using Phase = CaptureFlow::Phase;
    using ID = CaptureFlow::ID;

    struct Ports {
        Clock* clock = nullptr;
        Executor main;       ///< the main thread
        Executor audio;      ///< opens and closes stretches, in order
        Executor file;       ///< file work after a stretch closes, in order
        Executor background; ///< finalizing and transcribing
        Executor discard;    ///< moves to the Trash, one at a time
        CaptureAudio* audioIn = nullptr;
        LiveWords* live = nullptr;
        FileWords* words = nullptr;
        FieldReader* field = nullptr;
        Deliverer* deliverer = nullptr;
        DictationView* view = nullptr; ///< required
        Cleaner* cleaner = nullptr;
        Shaper* shaper = nullptr;
        AgentDirectory* agents = nullptr;
        InkMarks* ink = nullptr;
        StretchJoiner* joiner = nullptr;
        Trash* trash = nullptr;
        int32_t pid = 0;
        /// Posted once a folder's closing stamps are stored.
        std::function<void(const Path& dir)> captureFinished;
    };

    explicit Dictation(Ports ports);
    ~Dictation();
    Dictation(const Dictation&) = delete;
    Dictation& operator=(const Dictation&) = delete;

    // Callbacks, set by their owners.
    /// Called after every change of phase, with the new one.
    std::function<void(Phase)> onStateChange;
    std::function<void()> onWillCapture;
    std::function<void()> onSecondaryClick;
    /// Runs a spoken app command.
    std::function<void(VoiceRoute::Command)> onCommand;
    /// Another window that takes over where a take lands, while it is open.
    std::function<std::optional<OwnStop>(bool forInk)> ownStop;

    // Entry points; main thread only.
    void press(CaptureFlow::Source source);
    void holdDown(CaptureFlow::Source source, double lumoAfter);
    void holdUp(HoldEnd end);
    void escape();
    void inkActivity();
    void stop(CaptureFlow::Stop why);
    /// A choice of the chooser, for the take on the bar or the paused take; `agent` names where a send goes.
    void choose(TakePause::Choice choice, const std::optional<QString>& agent = std::nullopt);
    void keepBar(const QString& why);
    void holdPaused(const QString& why, const std::optional<QString>& notice);
    void present();
    /// At quit: closes the running or stopping stretch, waiting up to `wait` seconds, and ends every take; then
    /// lets no more finishing work start and waits up to `workWait` seconds for what runs. False when some still
    /// runs: it holds the collaborators, and the process must end without destroying them.
    [[nodiscard]] bool finishForQuit(double wait = 2, double workWait = 5);

    // What the rest of the app reads.
    /// Any thread.
    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] bool isIdle() const { return phase() == Phase::idle; }
    [[nodiscard]] bool isCapturing() const { return phase() == Phase::starting || phase() == Phase::recording; }
    [[nodiscard]] bool isBusy() const { return phase() != Phase::idle || !m_behind.empty(); }
    [[nodiscard]] std::optional<Path> takeDir() const { return m_mainDir; }
    [[nodiscard]] bool continuesTake() const { return m_paused.held().has_value(); }
    /// Any thread.
    [[nodiscard]] bool wantsEsc() const;
    [[nodiscard]] double timelineShift() const { return m_timelineShift; }

    [[nodiscard]] const Finalizer& finalizer() const { return *m_finalizer; }

private:
    /// The take that is recording or stopping, with its current stretch.
    struct Take {
        ID id;
        QDateTime pressedAt;
        double pressedHost = 0;
        int part = 1;
        std::optional<CaptureFlow::Stop> pendingStop;
        int stretch = 0;
        bool lumoShown = false;
        /// Read at the press that started the take, and again at each resume.
        TakeSettings settings;
    };
    struct Stopping {
        ID id;
        CaptureFlow::Stop why = CaptureFlow::Stop::key;
        int part = 1;
        int stretch = 0;
        int serial = 0;
        Promise<Done> fileDone;
        std::optional<Closed> closed;
        std::optional<AtStop> atStop;
        bool unread = false; ///< the reading is the default of an overdue stop
    };
    /// A landed stop, watched until the controller leaves stopping.
    struct LandingWatch {
        int serial = 0;
        ID id;
        int stretch = 0;
    };
    /// What follows a stretch kept as the take's pause.
    struct AfterStretch {
        bool deliverNow = false; ///< its words are delivered at once, as a whole take
        bool forgotten = false;  ///< the take was left recording
    };
    struct Hold {
        std::optional<ID> id;
        std::optional<int> stretch;
        bool queued = false;
    };

    void setPhase(Phase phase);
    /// A paused take waits on its chooser, forgotten or not.
    [[nodiscard]] bool paused() const { return phase() == Phase::paused || phase() == Phase::forgotten; }
    void end(ID id, TakeLog::End how);
    void becomeIdle();
    void answerQueuedPress();
    void claimHold();
    void logTake(ID id, const QString& line);
    [[nodiscard]] bool isCurrent(ID id) const { return m_take && m_take->id == id; }
    [[nodiscard]] bool sameStretch(ID id, int stretch) const
    {
        return m_take && m_take->id == id && m_take->stretch == stretch;
    }
    void onMain(std::function<void()> fn);
    /// Every entry point runs on the main thread, which alone touches the controller's state: a call from
    /// elsewhere traps in a checked build rather than racing.
    static void assertOnMain() { assert(isMainThread()); }
    void notify(const QString& text) const;
    void alert(const QString& text) const;
    [[nodiscard]] std::function<void(std::function<void()>)> poster() const;

    // Starting.
    void start(CaptureFlow::Source source);
    void showRecording(ID id, int stretch);
    void beginCapture(ID id, int stretch, const QDateTime& pressedAt, const std::optional<Resume>& resume,
                      std::shared_ptr<ShapingStream> stream);
    void sessionRunning(ID id, int stretch);
    void captureAborted(ID id, int stretch);

    // Samples and guards.
    void firstSample(ID id, int stretch, double time, std::optional<Resume> resume);
    void heard(ID id, int stretch);
    void newGuards(ID id, int stretch, int part);
    void stopGuards();
    void watchForSound(ID id, int stretch, bool running);
    void noSound(ID id, int stretch);

    // Stopping and landing.
    void beginStop(CaptureFlow::Stop why);
    void readField(int serial, bool forInk);
    void fieldRead(int serial, AtStop atStop);
    void closedFile(Closed closed);
    void land();
    void landOverdue(int serial);
    void landingDeadline(LandingWatch watch);
    /// A stretch that closed as the whole of its take: it is finished and delivered, or finished behind.
    void closedForPaste(const Closed& closed, const Delivery& delivery);
    void closedStretch(Closed closed, AtStop at, std::optional<QString> check, AfterStretch after);
    void returnToPause(const std::optional<QString>& notice);
    void failed(ID id, const QString& message);
    /// A take's finishing is in: its live check is kept, and a take that could not be finished fails; false then.
    bool finished(ID id, const FinalizeResult& result);
    void transcribeAndDeliver(Delivery delivery, Closed closed);

    // Late landings.
    void giveUpStop(ID id, int stretch);
    /// A stretch that closed after its take was let go: it ends aborted and is finished behind.
    void landedBehind(const Closed& closed, const std::optional<Path>& dir,
                      const std::optional<ClosedStretch>& closing = std::nullopt);

    // Delivery.
    void deliver(const QString& text, bool shaped, const Delivery& delivery,
                 const VoiceRoute::Outcome& route = VoiceRoute::Outcome::none());
    void delivered(PasteOutcome outcome, std::optional<PasteRefusal> refusal, const QString& text, bool shaped,
                   int marks, const Delivery& delivery);
    void showBar(const Bar& bar, bool check, const std::optional<QString>& paste);
    /// The bar of a take on its way to delivery, with its words.
    [[nodiscard]] static Bar barOf(const Delivery& delivery, const QString& text, bool shaped, bool hasInk);
    [[nodiscard]] QList<Path> marks(const Path& dir) const;
    void turnGivenUp(ID stuck, ID waiter);

    // Spoken routes.
    [[nodiscard]] std::optional<VoiceRoute::Context> voiceContext(const TakeSettings& settings, const Path& dir,
                                                                  std::optional<bool> marks, bool nowhereToPaste) const;
    bool routed(const VoiceRoute::Outcome& route, const QString& text, bool shaped, const QList<Path>& marks,
                const Delivery& delivery);
    void runCommand(ID id, const Path& dir, VoiceRoute::Command command);
    void voiceSendLast(const QString& agent, ID id, const Path& dir, const Path& library, std::function<void()> keep);
    bool routedAtPause(const VoiceRoute::Outcome& route, const Stretches& record, const VoiceRoute::Context& voice);

    // Pauses.
    void choosePaused(TakePause::Choice choice, const std::optional<QString>& agent);
    void didPause(Closed closed, AtStop at, std::optional<QString> check, AfterStretch after);
    void wordsIn(ID id, int stretch, const std::optional<StretchWords>& texts, bool timedOut);
    void showPause();
    void resume();
    void discardPaused();
    void endPaused(TakePause::Choice choice, const std::optional<QString>& agent,
                   const std::optional<VoiceRoute::Context>& voice = std::nullopt);
    void endedPaused(const FinalizeResult& result, const Stretches& record, TakePause::Choice choice,
                     const std::optional<QString>& agent, bool voice);

    Ports m_ports;
    DictationView& m_view;
    AgentOffers m_agents;
    WorkInFlight m_work;
    Executor m_background; ///< every piece of work off the main thread goes through `m_work`
    Clock& m_clock;
    Deadlines m_deadlines;
    std::shared_ptr<const Finalizer> m_finalizer;
    TrashBin m_trash;
    DeliveryQueue m_delivery;
    OfferBar m_bar;      ///< the take on the chooser bar
    PausedTake m_paused; ///< the take on the pause chooser
    LateStops m_late;    ///< stretches that land after nobody waits for them
    LiveChecks m_checks; ///< live-word checks, run once their takes end

    /// Changed on the main thread only, through `setPhase`; read from any thread.
    std::atomic<Phase> m_phase = Phase::idle;
    double m_timelineShift = 0;

    std::optional<Take> m_take;
    std::shared_ptr<StretchRecorder> m_recorder;
    int m_stretchSerial = 0;
    std::optional<Path> m_mainDir;
    ID m_lastID;
    std::set<ID> m_ended;
    std::set<ID> m_behind;
    std::optional<CaptureFlow::Source> m_queuedPress;
    std::optional<Hold> m_hold;
    double m_lumoDelay = 0;
    std::unique_ptr<StretchGuards> m_guards;
    std::optional<Stopping> m_stopping;
    int m_stopSerial = 0;
    std::optional<LandingWatch> m_landingWatch;
    bool m_protocolAnnounced = false;
    Lifetime m_life;
};

} // namespace tolva
