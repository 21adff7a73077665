#pragma once

#include "base/Paths.h"
#include "base/Task.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QProcess;
class QThread;
class QTimer;

namespace tolva {

class TaskHands;

/// Owns the local model's helper process, `tolva-shape`: which model folder it should run, when it starts and
/// stops, what happens when it exits on its own (started again when next needed, at most once a minute), how it
/// gives way under memory pressure, and the requests that travel over its standard input and output. Its state
/// lives on a thread of its own; every call returns at once except `stopForQuit`.
class ShapeRunner : public QObject {
    Q_OBJECT
public:
    struct Options {
        /// The helper executable.
        Path helper;
        /// The model folder the helper should run, worked out on the main thread by `sync`.
        std::function<std::optional<Path>()> wanted;
        /// The kernel's memory pressure figures, looked at every `pressureSeconds` while a helper runs.
        Path pressureFile = QStringLiteral("/proc/pressure/memory");
        double pressureSeconds = 2.0;
        /// How long a stopped helper has to end by itself before it is terminated.
        double stopGraceSeconds = 2.0;
        /// The least time between two starts after crashes.
        double restartSeconds = 60.0;
    };

    explicit ShapeRunner(Options options);
    ~ShapeRunner() override;

    /// The app's runner, following the local model and the chosen shaping model.
    static ShapeRunner& shared();

    /// `tolva-shape` beside the program.
    [[nodiscard]] static Path helperPath();
    /// Whether the local model can run here: the helper is in place and executable (or a preview says so).
    [[nodiscard]] static bool canRun();
    /// Overrides `canRun` for fixed-state pictures of the pages; while set, no helper is ever started.
    static void preview(std::optional<bool> canRun);

    /// Main thread: starts, keeps or stops the helper for the folder that should run. `eager` lifts a hold left
    /// by memory pressure.
    void sync(bool eager = false);
    /// Starts the helper for `folder` ahead of a request (a take is starting).
    void prewarm(const Path& folder);
    /// Stops the helper for good and waits until that is done.
    void stopForQuit();

    /// Shapes `text` with the instruction `system`: the helper's text as it wrote it, or nothing when no helper
    /// can run, it is stopping, the time-out passed, it answered with an error or it exited. Once `cancel` is
    /// cancelled (the caller's race was decided without it) the request is given up within a tenth of a second:
    /// it gives nothing, and a request not yet sent to a helper that is still loading is never sent.
    [[nodiscard]] Task<std::optional<QString>> shape(const QString& system, const QString& text, double timeout,
                                                     CancelToken cancel = {});

    /// Whether a helper process runs (for tests and the pages).
    [[nodiscard]] bool isRunning() const { return m_running.load(); }

private:
    struct Helper;
    struct Waiting;

    void onQueue(std::function<void()> task);
    void apply(const std::optional<Path>& wanted, bool eager);
    void start(const Path& folder);
    void stop(std::shared_ptr<Helper> helper, const QString& why);
    void exited(std::shared_ptr<Helper> helper, int code, bool signal);
    void received(const std::shared_ptr<Helper>& helper);
    void line(const std::shared_ptr<Helper>& helper, const QByteArray& bytes);
    void send(const QString& id, const QString& system, const QString& text, double timeout,
              Promise<std::optional<QString>> done, CancelToken cancel);
    /// Gives up the requests whose callers cancelled them.
    void sweep();
    void complete(const QString& id, const std::optional<QString>& answer);
    void watchPressure();

    Options m_options;
    QThread* m_thread = nullptr;
    TaskHands* m_context = nullptr;
    // Everything below lives on the runner's thread.
    std::shared_ptr<Helper> m_helper;
    std::optional<Path> m_wanted;
    bool m_held = false;
    bool m_crashed = false;
    double m_lastRestart = -1e18;
    std::map<QString, std::unique_ptr<Waiting>> m_waiting;
    QTimer* m_pressure = nullptr;
    QTimer* m_sweep = nullptr;
    std::atomic<quint64> m_lastID{0};
    std::atomic<bool> m_running{false};
};

} // namespace tolva
