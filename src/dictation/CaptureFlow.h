#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tolva::CaptureFlow {

/// One take within one run: the process id and a counter that grows by one per take.
struct ID {
    int32_t pid = 0;
    int64_t n = 0;

    [[nodiscard]] ID next() const { return {pid, n + 1}; }
    /// "4711.3"
    [[nodiscard]] QString description() const;
    friend bool operator==(const ID&, const ID&) = default;
    friend auto operator<=>(const ID&, const ID&) = default;
};

/// The phase the controller publishes to other threads.
enum class Phase { idle, starting, recording, stopping, delivering, paused, forgotten, bar };
/// What started, or pressed during, a take.
enum class Source { key, click, shortcut };
/// Why a stretch of recording ended.
enum class Stop { key, click, shortcut, esc, silence, limit, stray, hold, noSound };
/// Why a take was paused instead of delivered.
enum class Pause { noField, esc, silence, limit };

inline constexpr std::array<Phase, 8> allPhases{Phase::idle,       Phase::starting, Phase::recording, Phase::stopping,
                                                Phase::delivering, Phase::paused,   Phase::forgotten, Phase::bar};
inline constexpr std::array<Stop, 9> allStops{Stop::key,   Stop::click, Stop::shortcut, Stop::esc,    Stop::silence,
                                              Stop::limit, Stop::stray, Stop::hold,     Stop::noSound};
inline constexpr std::array<Pause, 4> allPauses{Pause::noField, Pause::esc, Pause::silence, Pause::limit};

[[nodiscard]] QString rawValue(Phase phase);
[[nodiscard]] QString rawValue(Source source);
[[nodiscard]] QString rawValue(Stop stop);
[[nodiscard]] QString rawValue(Pause pause);
[[nodiscard]] std::optional<Phase> phaseFromRawValue(QStringView raw);
[[nodiscard]] std::optional<Stop> stopFromRawValue(QStringView raw);
[[nodiscard]] std::optional<Pause> pauseFromRawValue(QStringView raw);

/// A press stops a take with the reason of the same name.
[[nodiscard]] Stop stopFor(Source source);
/// Silence and the length limit are the pauses of a forgotten take.
[[nodiscard]] bool isForgotten(Pause pause);

enum class Press { start, stop, queue, startNew, resume, keepAndStartNew };
enum class Esc { pass, pause, closeAndKeep };
enum class Overdue { landWithoutField, keepAndFinishLater };
enum class LetGo { finishThenTrash, cancel };
enum class AfterWords { bar, nothingCaptured };
/// Where a chooser's offer goes: the take on the bar, the paused take, or nowhere in this phase.
enum class OfferTo { bar, pause, nothing };

/// Where a closed stretch lands.
struct Landing {
    enum class Kind { pause, paste, pasteWhole, pauseAgain, empty, stray, failed };
    Kind kind = Kind::failed;
    Pause pause = Pause::noField; // only for `pause`

    [[nodiscard]] static Landing paused(Pause why) { return {Kind::pause, why}; }
    [[nodiscard]] static Landing of(Kind kind) { return {kind, Pause::noField}; }
    friend bool operator==(const Landing& a, const Landing& b)
    {
        return a.kind == b.kind && (a.kind != Kind::pause || a.pause == b.pause);
    }
};

/// What a paste-turn deadline does.
struct TurnCheck {
    enum class Kind { rearm, giveUp, none };
    Kind kind = Kind::none;
    ID id;
    friend bool operator==(const TurnCheck& a, const TurnCheck& b)
    {
        return a.kind == b.kind && (a.kind == Kind::none || a.id == b.id);
    }
};

// Seconds unless marked.
inline constexpr double landWithin = 20;
inline constexpr double turnWithin = 60;
inline constexpr double behindControlWait = 5;
inline constexpr double currentControlWait = 0.5;
inline constexpr double wordsWithin = 10;
inline constexpr double strayAfter = 6;
inline constexpr double emptyUnder = 1;
inline constexpr double noSoundAfter = 4;
inline constexpr double noSessionAfter = 10;
inline constexpr double silenceLimit = 120;
inline constexpr double stretchLimit = 1200;
inline constexpr float voiceMargin = 12;
inline constexpr double voiceSustain = 0.1;
/// The shortest piece of sound judged on its own; shorter ones are pooled with what follows.
inline constexpr double levelPiece = 0.005;
inline constexpr double floorQuantile = 0.2;
inline constexpr float floorCeiling = -50;
inline constexpr double floorWarm = 0.5;
inline constexpr double floorSkip = 0.3;
inline constexpr float digitalSilence = -100;

[[nodiscard]] QString keptTooLong();
[[nodiscard]] QString nothingCaptured();
[[nodiscard]] QString noSound();

[[nodiscard]] Press onPress(Phase phase);
[[nodiscard]] Esc onEsc(Phase phase);
[[nodiscard]] bool wantsEsc(Phase phase);
[[nodiscard]] OfferTo offerTo(Phase phase, bool barHeld);
[[nodiscard]] bool judgesEmpty(Stop why);
[[nodiscard]] bool readsField(Stop why);
[[nodiscard]] std::optional<Pause> forcedPause(Stop why);
[[nodiscard]] bool canLand(Stop why, bool fileIn, bool kept, bool fieldIn);
[[nodiscard]] Overdue overdue(bool fileIn);
[[nodiscard]] LetGo letGo(int64_t samples);
[[nodiscard]] Landing landing(Stop why, int part, bool dropped, bool failed, bool pastes);
[[nodiscard]] bool waitsForWords(int part);
[[nodiscard]] AfterWords afterWords(std::optional<bool> words, bool marks);
[[nodiscard]] inline bool trashes(AfterWords after) { return after == AfterWords::nothingCaptured; }
[[nodiscard]] bool isStray(double recorded, bool voice, int strokes, bool firstStretch);
[[nodiscard]] bool isEmptyStop(double recorded, bool voice, int strokes, bool firstStretch);
[[nodiscard]] bool isNoSound(bool running, double sinceRunning, double sincePress, int64_t samples);
[[nodiscard]] std::optional<Pause> forgotten(double sinceActivity, double recorded, bool listening);
[[nodiscard]] TurnCheck turnCheck(ID armedFor, std::optional<ID> firstNow, bool stillWaiting);

/// The paste order of finished takes: one pastes at a time, in the order they were handed in.
class Turns {
public:
    [[nodiscard]] std::optional<ID> first() const;
    void take(ID id);
    /// True when `id` may paste now; otherwise it is told to wait.
    bool ask(ID id);
    /// `id` is done; the take that becomes first is returned when it was waiting.
    std::optional<ID> done(ID id);
    void clear();

    [[nodiscard]] const std::vector<ID>& order() const { return m_order; }
    [[nodiscard]] const std::vector<ID>& waiting() const { return m_waiting; }

private:
    std::vector<ID> m_order;
    std::vector<ID> m_waiting;
};

} // namespace tolva::CaptureFlow
