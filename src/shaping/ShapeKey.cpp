#include "shaping/ShapeKey.h"

#include "base/Files.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <atomic>

namespace tolva {
namespace {

const QString service = QStringLiteral("app.tolva.Tolva");
const QString account = QStringLiteral("shape-access-key");

// A session without a Secret Service may leave a job unanswered until the bus gives up, long after any budget;
// once a job has gone unanswered, the file alone is used for the rest of the run.
constexpr int jobTimeoutMs = 3000;
std::atomic<bool> keychainSilent{false};

/// Runs a keychain job to its end; false when no Secret Service did it.
bool run(QKeychain::Job& job)
{
    if (keychainSilent.load())
        return false;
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
    if (!finished) {
        keychainSilent = true;
        return false;
    }
    return job.error() == QKeychain::NoError;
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
    if (run(job) && !job.textData().isEmpty())
        return job.textData();
    auto bytes = Files::read(fallbackFile(), 4096);
    if (!bytes)
        return std::nullopt;
    const QString key = QString::fromUtf8(*bytes).trimmed();
    return key.isEmpty() ? std::nullopt : std::optional<QString>(key);
}

Status ShapeKey::write(const QString& key)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setTextData(key);
    if (run(job)) {
        (void)Files::remove(fallbackFile());
        return {};
    }
    if (auto made = Files::makeFolder(Paths::parent(fallbackFile()), 0700); !made)
        return made;
    return Files::writeAtomically(fallbackFile(), key.toUtf8(), 0600);
}

} // namespace tolva
