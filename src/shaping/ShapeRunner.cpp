/*
 * Keeps one helper process with the local model loaded and passes it shaping requests as lines of
 * JSON, matching answers to callers by id. The helper, the waiting requests and the timers belong
 * to the runner's own thread; public calls hand their work over through onQueue() or
 * handAndWait(). A request enters in send(), is written at once or queued until the helper reports
 * ready, and leaves through complete(), whether by answer, time-out, cancellation or exit. apply()
 * is the one place that compares the wanted model folder with the running helper and starts or
 * stops it.
 */
#include "shaping/ShapeRunner.h"

#include "base/AppInfo.h"
#include "base/Clock.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/SerialQueue.h"
#include "shaping/LocalModel.h"
#include "shaping/MemoryPressure.h"
#include "shaping/ShapePlan.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <mutex>

namespace tolva {
namespace {

const QString label = QStringLiteral("lumo-1-mini");

// Guards the preview value, which canRun() may read on one thread while preview() sets it on
// another.
std::mutex previewMutex;
std::optional<bool> previewCanRun;

bool previewSet()
{
    std::lock_guard lock(previewMutex);
    return previewCanRun.has_value();
}

} // namespace

// One run of the helper process. A stopped one can live on beside its successor until it exits, so
// requests and callbacks refer to their own Helper, not to m_helper.
struct ShapeRunner::Helper {
    // Turns null once the process object is deleted, which the grace timer in stop() checks for.
    QPointer<QProcess> process;
    Path directory;
    double started = 0;
    bool ready = false;
    bool stopping = false;
    QByteArray buffer;
    // Requests, as id and finished line, that came before the helper was ready.
    std::vector<std::pair<QString, QByteArray>> pending;
};

// A request without an answer so far. It remembers its helper so that an exit ends only the
// requests given to that process.
struct ShapeRunner::Waiting {
    std::shared_ptr<Helper> helper;
    std::unique_ptr<QTimer> clock;
    Promise<std::optional<QString>> done;
    CancelToken cancel;
};

ShapeRunner::ShapeRunner(Options options) : m_options(std::move(options))
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("app.tolva.Tolva.shapeRunner"));
    m_context = new TaskHands;
    m_context->moveToThread(m_thread);
    m_thread->start();
}

// The helper is stopped first, then open requests end with no answer so that no caller waits
// forever. Timers and context are deleted on the runner's thread, where they live, and only then
// may the thread's event loop quit.
ShapeRunner::~ShapeRunner()
{
    stopForQuit();
    onQueue([this] {
        for (auto& [id, waiting] : m_waiting)
            waiting->done.resolve(std::nullopt);
        m_waiting.clear();
        delete m_pressure;
        m_pressure = nullptr;
        delete m_sweep;
        m_sweep = nullptr;
    });
    m_context->handAndWait([context = m_context] { delete context; });
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

ShapeRunner& ShapeRunner::shared()
{
    static ShapeRunner* runner = [] {
        Options options;
        options.helper = helperPath();
        // Called by sync() on the thread of its caller, before anything is handed to the runner's
        // thread.
        options.wanted = []() -> std::optional<Path> {
            if (!canRun() || Shape::chosen() != ShapeModel::local)
                return std::nullopt;
            return LocalModel::shared().modelDirectory();
        };
        auto* made = new ShapeRunner(std::move(options));
        QObject::connect(&LocalModel::shared(), &LocalModel::changed, made, [made] { made->sync(false); });
        return made;
    }();
    return *runner;
}

Path ShapeRunner::helperPath() { return AppInfo::helperPath(QStringLiteral("tolva-shape")); }

bool ShapeRunner::canRun()
{
    {
        std::lock_guard lock(previewMutex);
        if (previewCanRun)
            return *previewCanRun;
    }
    // Looked up once: a helper file that appears or vanishes later is not noticed during this run.
    static const bool here = [] {
        const QFileInfo helper(helperPath());
        return helper.isFile() && helper.isExecutable();
    }();
    return here;
}

void ShapeRunner::preview(std::optional<bool> canRun)
{
    std::lock_guard lock(previewMutex);
    previewCanRun = canRun;
}

// Runs at once when already on the runner's thread, else later in its event loop, so callers must
// not count on the task being done on return.
void ShapeRunner::onQueue(std::function<void()> task)
{
    if (QThread::currentThread() == m_thread)
        task();
    else
        m_context->hand(std::move(task));
}

void ShapeRunner::sync(bool eager)
{
    const std::optional<Path> wanted = m_options.wanted ? m_options.wanted() : std::nullopt;
    onQueue([this, wanted, eager] { apply(wanted, eager); });
}

void ShapeRunner::prewarm(const Path& folder)
{
    onQueue([this, folder] { apply(folder, true); });
}

// Blocks the caller. The helper gets up to a second to end after being told to terminate and is
// then killed.
void ShapeRunner::stopForQuit()
{
    auto work = [this] {
        if (!m_helper)
            return;
        // Held in a copy because stop() clears m_helper.
        std::shared_ptr<Helper> helper = m_helper;
        stop(helper, QStringLiteral("quit"));
        if (helper->process && helper->process->state() != QProcess::NotRunning) {
            helper->process->terminate();
            if (!helper->process->waitForFinished(1000))
                helper->process->kill();
        }
    };
    m_context->handAndWait(work);
}

void ShapeRunner::apply(const std::optional<Path>& wanted, bool eager)
{
    m_wanted = wanted;
    // Only an eager call lifts the hold set under memory pressure; ordinary requests leave it in
    // place.
    if (eager)
        m_held = false;
    // After a change of folder m_helper is empty again, so the same call goes on to start the new
    // helper while the old one winds down.
    if (m_helper && (!m_wanted || m_helper->directory != *m_wanted))
        stop(m_helper,
             m_wanted ? QStringLiteral("for ") + Paths::lastComponent(*m_wanted) : QStringLiteral("not picked"));
    if (!m_wanted || m_helper)
        return;
    // While a preview value is set, even true, no helper is started.
    if (m_held || previewSet())
        return;
    // The gap counts from the last restart, not from the crash. With restartSeconds at 60, a
    // restart at 100 s and a crash at 130 s, calls before 160 s start nothing; the first one after
    // that does. Eager calls wait as well.
    if (m_crashed) {
        if (monotonicSeconds() - m_lastRestart < m_options.restartSeconds)
            return;
        m_crashed = false;
        m_lastRestart = monotonicSeconds();
        Log::write(QStringLiteral("shape: %1 restarting").arg(label));
    }
    start(*m_wanted);
}

void ShapeRunner::start(const Path& folder)
{
    auto helper = std::make_shared<Helper>();
    helper->directory = folder;
    helper->started = monotonicSeconds();
    helper->process = new QProcess(m_context);
    helper->process->setProgram(m_options.helper);
    helper->process->setArguments({QStringLiteral("--model"), folder});
    helper->process->setStandardErrorFile(QProcess::nullDevice());
    // The callbacks hold the helper weakly, so they do not keep alive one that has been let go.
    std::weak_ptr<Helper> weak = helper;
    connect(helper->process, &QProcess::readyReadStandardOutput, m_context, [this, weak] {
        if (auto h = weak.lock())
            received(h);
    });
    connect(helper->process, &QProcess::finished, m_context,
            [this, weak, process = helper->process](int code, QProcess::ExitStatus status) {
                if (auto h = weak.lock())
                    exited(h, code, status == QProcess::CrashExit);
                else
                    process->deleteLater(); // a helper stopped and let go, which outlived its grace time
            });
    helper->process->start(QIODevice::ReadWrite);
    // Blocks the runner's thread for up to five seconds. A failed start counts as a crash, so the
    // restart gap applies to the next try.
    if (!helper->process->waitForStarted(5000)) {
        const QString why = helper->process->errorString();
        helper->process->disconnect(m_context);
        helper->process->deleteLater();
        m_crashed = true;
        Log::write(QStringLiteral("shape: %1 did not start (%2)").arg(label, why));
        return;
    }
    m_helper = helper;
    m_running = true;
    Log::write(QStringLiteral("shape: %1 starting from %2").arg(label, Paths::lastComponent(folder)));
    watchPressure();
}

// Does nothing the second time. Requests already given to the helper stay in m_waiting: they may
// still be answered, and otherwise end with its exit or their own clock.
void ShapeRunner::stop(std::shared_ptr<Helper> helper, const QString& why)
{
    if (helper->stopping)
        return;
    helper->stopping = true;
    // Logged before the helper is let go, so that whoever sees it no longer running also finds the reason.
    Log::write(QStringLiteral("shape: %1 stopped (%2)").arg(label, why));
    if (m_helper == helper) {
        m_helper.reset();
        m_running = false;
    }
    // The helper ends by itself when its input ends; one that does not is terminated after a grace time.
    helper->process->closeWriteChannel();
    QTimer::singleShot(static_cast<int>(m_options.stopGraceSeconds * 1000), m_context, [helper] {
        if (helper->process && helper->process->state() != QProcess::NotRunning)
            helper->process->terminate();
    });
}

void ShapeRunner::exited(std::shared_ptr<Helper> helper, int code, bool signal)
{
    const qint64 lifetime = std::llround(monotonicSeconds() - helper->started);
    // Ids are collected first because complete() erases from the map being walked.
    std::vector<QString> ended;
    for (const auto& [id, waiting] : m_waiting)
        if (waiting->helper == helper)
            ended.push_back(id);
    for (const QString& id : ended)
        complete(id, std::nullopt);
    helper->pending.clear();
    helper->process->disconnect(m_context);
    helper->process->deleteLater();
    // An exit that was asked for is no crash and must not delay the next start.
    if (helper->stopping)
        return;
    Log::write(
        QStringLiteral("shape: %1 exited (%2 %3, after %4 s); started again when next needed, at most once a minute")
            .arg(label, signal ? QStringLiteral("signal") : QStringLiteral("status"))
            .arg(code)
            .arg(lifetime));
    if (m_helper == helper) {
        m_helper.reset();
        m_running = false;
    }
    m_crashed = true;
}

// Output arrives in arbitrary pieces, so only whole lines are taken out and an unfinished one
// stays in the buffer for the next call.
void ShapeRunner::received(const std::shared_ptr<Helper>& helper)
{
    helper->buffer += helper->process->readAllStandardOutput();
    for (;;) {
        const qsizetype end = helper->buffer.indexOf('\n');
        if (end < 0)
            break;
        const QByteArray bytes = helper->buffer.left(end);
        helper->buffer.remove(0, end + 1);
        line(helper, bytes);
    }
    // A helper that never ends a line must not fill the memory: no answer is this long.
    if (helper->buffer.size() > 16 * 1024 * 1024)
        helper->buffer.clear();
}

// Handles three kinds of object: a ready report, an answer with id and text, and an id without
// text, which counts as an error. Lines that are not JSON objects are skipped.
void ShapeRunner::line(const std::shared_ptr<Helper>& helper, const QByteArray& bytes)
{
    auto parsed = Json::parseObject(bytes);
    if (!parsed)
        return;
    const QJsonObject& object = *parsed;
    if (auto ready = Json::boolean(object, QLatin1StringView("ready"))) {
        if (*ready) {
            helper->ready = true;
            const qint64 load = Json::integer<qint64>(object, QLatin1StringView("load_ms")).value_or(-1);
            const qint64 warm = Json::integer<qint64>(object, QLatin1StringView("warm_ms")).value_or(-1);
            const qint64 total = std::llround((monotonicSeconds() - helper->started) * 1000);
            Log::write(QStringLiteral("shape: %1 ready, %2, load %3 ms, warm %4 ms, %5 ms from start")
                           .arg(label, Paths::lastComponent(helper->directory))
                           .arg(load)
                           .arg(warm)
                           .arg(total));
            // complete() leaves the queue alone, so a request that timed out during loading is
            // still in it and is passed over here.
            for (const auto& [id, request] : helper->pending)
                if (m_waiting.count(id))
                    helper->process->write(request);
            helper->pending.clear();
        } else {
            // Queued requests are not ended here; they wait for their clock, a cancellation or the
            // exit.
            Log::write(QStringLiteral("shape: %1 did not load %2").arg(label, Paths::lastComponent(helper->directory)));
        }
        return;
    }
    const auto id = Json::string(object, QLatin1StringView("id"));
    if (!id)
        return;
    if (auto text = Json::string(object, QLatin1StringView("text"))) {
        complete(*id, text);
        return;
    }
    if (m_waiting.count(*id)) {
        QString letters;
        if (auto error = Json::string(object, QLatin1StringView("error"))) {
            // Logs at most 20 letters and nothing else: "out of memory" becomes "outofmemory".
            for (QChar c : *error)
                if (c.isLetter() && letters.size() < 20)
                    letters += c;
        } else {
            letters = QStringLiteral("?");
        }
        Log::write(QStringLiteral("shape: %1 error %2").arg(label, letters));
    }
    complete(*id, std::nullopt);
}

// The first caller for an id wins; a later answer, time-out or exit finds no entry and is dropped.
// The entry leaves the map before the promise is resolved, so code that runs from there no longer
// sees it.
void ShapeRunner::complete(const QString& id, const std::optional<QString>& answer)
{
    auto found = m_waiting.find(id);
    if (found == m_waiting.end())
        return;
    std::unique_ptr<Waiting> waiting = std::move(found->second);
    m_waiting.erase(found);
    // This may run inside the clock's own time-out: it goes once that is over.
    QTimer* clock = waiting->clock.release();
    clock->stop();
    clock->deleteLater();
    waiting->done.resolve(answer);
}

// Returns at once with a task. No helper, a time-out, a cancellation and an error all show up as
// an empty result.
Task<std::optional<QString>> ShapeRunner::shape(const QString& system, const QString& text, double timeout,
                                                CancelToken cancel)
{
    const QString id = QString::number(++m_lastID);
    Promise<std::optional<QString>> done;
    onQueue([this, id, system, text, timeout, done, cancel] { send(id, system, text, timeout, done, cancel); });
    return done.task();
}

// Polls the tokens, so a cancelled request ends up to about 100 ms late. One already written is
// not withdrawn from the helper; its answer is ignored when it comes.
void ShapeRunner::sweep()
{
    std::vector<QString> cancelled;
    for (const auto& [id, waiting] : m_waiting)
        if (waiting->cancel.isCancelled())
            cancelled.push_back(id);
    for (const QString& id : cancelled) {
        // Must precede complete(), which erases the entry that leads to the helper.
        if (const auto& helper = m_waiting.at(id)->helper)
            std::erase_if(helper->pending, [&](const auto& line) { return line.first == id; });
        // A request whose race is lost ends quietly: that happens to most local takes.
        complete(id, std::nullopt);
    }
    if (m_waiting.empty() && m_sweep)
        m_sweep->stop();
}

void ShapeRunner::send(const QString& id, const QString& system, const QString& text, double timeout,
                       Promise<std::optional<QString>> done, CancelToken cancel)
{
    if (cancel.isCancelled()) {
        done.resolve(std::nullopt);
        return;
    }
    // Not eager, so under a memory hold or within the restart gap no helper comes up and the
    // request ends empty at once.
    if (!m_helper && m_wanted)
        apply(m_wanted, false);
    if (!m_helper || m_helper->stopping) {
        done.resolve(std::nullopt);
        return;
    }
    const QJsonObject request{
        {QStringLiteral("id"), id}, {QStringLiteral("system"), system}, {QStringLiteral("text"), text}};
    // Compact JSON escapes line breaks inside strings, so the added one is the only one and marks
    // the end of the request.
    const QByteArray bytes = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    auto waiting = std::make_unique<Waiting>();
    waiting->helper = m_helper;
    waiting->done = done;
    waiting->clock = std::make_unique<QTimer>();
    waiting->clock->setSingleShot(true);
    waiting->clock->setTimerType(Qt::PreciseTimer);
    connect(waiting->clock.get(), &QTimer::timeout, m_context, [this, id] { complete(id, std::nullopt); });
    // Runs from now, so time spent loading the model counts too. 2.5 gives 2500 ms; a negative
    // timeout becomes 0 and fires on the next turn of the event loop, after the entry is in the
    // map.
    waiting->clock->start(static_cast<int>(std::max(timeout, 0.0) * 1000));
    waiting->cancel = cancel;
    m_waiting[id] = std::move(waiting);
    if (!m_sweep) {
        m_sweep = new QTimer;
        m_sweep->setInterval(100);
        connect(m_sweep, &QTimer::timeout, m_context, [this] { sweep(); });
    }
    if (!m_sweep->isActive())
        m_sweep->start();
    if (m_helper->ready)
        m_helper->process->write(bytes);
    else
        m_helper->pending.emplace_back(id, bytes);
}

// The timer is made with the first helper and keeps ticking for the runner's lifetime, idle while
// no helper runs.
void ShapeRunner::watchPressure()
{
    if (m_pressure)
        return;
    m_pressure = new QTimer;
    m_pressure->setInterval(static_cast<int>(m_options.pressureSeconds * 1000));
    connect(m_pressure, &QTimer::timeout, m_context, [this] {
        if (!m_helper)
            return;
        const MemoryPressure::Level level = MemoryPressure::read(m_options.pressureFile);
        if (level == MemoryPressure::Level::calm)
            return;
        // Without the hold the next request would load the model straight back into memory; it
        // lasts until an eager apply().
        m_held = true;
        stop(m_helper,
             QStringLiteral("memory pressure, ") +
                 (level == MemoryPressure::Level::critical ? QStringLiteral("critical") : QStringLiteral("warning")));
    });
    m_pressure->start();
}

} // namespace tolva
