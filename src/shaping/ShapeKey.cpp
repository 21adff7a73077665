#include "shaping/ShapeKey.h"

#include "base/Files.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <atomic>

namespace tolva {
namespace {

const QString service = QStringLiteral("app.tolva.Tolva");
const QString account = QStringLiteral("shape-access-key");

// A Secret Service that is there but slow (still starting, or waiting on an unlock prompt) may leave a job
// unanswered for long; each job waits this long at most, and the next one asks again.
constexpr int jobTimeoutMs = 3000;

enum class Answer { done, noService, unanswered, failed };

// A read is asked for with every cloud request; once one went unanswered, reads look in the file alone for the
// rest of the run rather than stall each request. Writes always ask again.
std::atomic<bool> readsUnanswered{false};

/// Whether the session has a Secret Service at all: one running, or one the bus would start. A bus that does not
/// answer the question counts as having one, so that a key is never written in the clear on a guess.
bool secretServiceExists()
{
    const QString name = QStringLiteral("org.freedesktop.secrets");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> running = bus.interface()->isServiceRegistered(name);
    if (running.isValid() && running.value())
        return true;
    const QDBusReply<QStringList> startable = bus.interface()->activatableServiceNames();
    return !running.isValid() || !startable.isValid() || startable.value().contains(name);
}

/// Runs a keychain job to its end. Only a job told that no Secret Service exists at all answers noService.
Answer run(QKeychain::Job& job, QString* error = nullptr)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(jobTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (!finished)
        return Answer::unanswered;
    if (error)
        *error = job.errorString();
    switch (job.error()) {
    case QKeychain::NoError: return Answer::done;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return secretServiceExists() ? Answer::failed : Answer::noService;
    default: return Answer::failed;
    }
}

} // namespace

Path ShapeKey::fallbackFile()
{
    return Paths::join(Paths::join(Paths::configHome(), QStringLiteral("Tolva")), QStringLiteral("shape-key"));
}

std::optional<QString> ShapeKey::read()
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    if (!readsUnanswered.load() && secretServiceExists()) {
        const Answer answer = run(job);
        if (answer == Answer::done && !job.textData().isEmpty())
            return job.textData();
        if (answer == Answer::unanswered)
            readsUnanswered = true;
    }
    // The file holds a key only when it was saved where no Secret Service exists.
    auto bytes = Files::read(fallbackFile(), 4096);
    if (!bytes)
        return std::nullopt;
    const QString key = QString::fromUtf8(*bytes).trimmed();
    return key.isEmpty() ? std::nullopt : std::optional<QString>(key);
}

Result<void> ShapeKey::write(const QString& key)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setTextData(key);
    QString why;
    switch (secretServiceExists() ? run(job, &why) : Answer::noService) {
    case Answer::done: (void)Files::remove(fallbackFile()); return {};
    case Answer::noService: break;
    case Answer::unanswered:
        // Never written in the clear because the service was slow: the person tries again.
        return failure(Error::plain(QStringLiteral("the Secret Service did not answer in time")));
    case Answer::failed: return failure(Error::plain(QStringLiteral("the Secret Service refused the key: ") + why));
    }
    // No Secret Service at all: a file only the person can read, in a folder only they can open.
    if (auto made = Files::makeFolder(Paths::parent(fallbackFile()), 0700); !made)
        return made;
    return Files::writeAtomically(fallbackFile(), key.toUtf8(), 0600);
}

} // namespace tolva
