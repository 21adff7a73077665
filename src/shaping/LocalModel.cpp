#include "shaping/LocalModel.h"
#include "shaping/NetworkReach.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/SerialQueue.h"
#include "settings/Settings.h"
#include "shaping/ShapeRunner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <cmath>
#include <ctime>
#include <mutex>

#ifndef TOLVA_SHAPE_MODELS
#define TOLVA_SHAPE_MODELS ""
#endif

namespace tolva {
namespace {

const QString modelLabel = QStringLiteral("lumo-1-mini");
const QString stagingPrefix = QStringLiteral(".download-");
constexpr qint64 hashChunk = 4'194'304;
constexpr qint64 manifestLimit = 1'000'000;
constexpr int transferTimeoutMs = 60'000;
constexpr int firstCheckMs = 60'000;
constexpr double daySeconds = 86'400;
/// How often the daily check looks whether its day is up; the day counts on while the computer sleeps.
constexpr int dayLookMs = 600'000;

/// Seconds since boot, time asleep included.
double bootSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool allowedInName(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'-' || c == U'_' || c == U'.';
}

bool goodName(const QString& text)
{
    if (text.isEmpty() || text.startsWith(u'.'))
        return false;
    const auto scalars = text.toUcs4();
    return std::all_of(scalars.begin(), scalars.end(), allowedInName);
}

bool goodPath(const QString& path, QSet<QString>& seen)
{
    if (path.startsWith(u'/') || path.contains(QChar(u'\0')))
        return false;
    for (const QString& piece : path.split(u'/'))
        if (piece.isEmpty() || piece == u"." || piece == u"..")
            return false;
    if (path == QLatin1StringView(LocalModel::Manifest::fileName))
        return false;
    const QString lower = path.toLower();
    if (seen.contains(lower))
        return false;
    seen.insert(lower);
    return true;
}

bool goodDigest(const QString& digest)
{
    if (digest.size() != 64)
        return false;
    return std::all_of(digest.begin(), digest.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

/// What went wrong with a transfer, in a few words for the log and the state.
QString describe(QNetworkReply* reply)
{
    // Offline is this computer having no network; a host that cannot be found on a working one says so.
    if (NetworkReach::unreachable(reply->error()) && NetworkReach::offline())
        return QStringLiteral("offline");
    if (reply->error() == QNetworkReply::HostNotFoundError)
        return QStringLiteral("unknown host %1").arg(reply->url().host());
    return QStringLiteral("error %1").arg(static_cast<int>(reply->error()));
}

int statusOf(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

QNetworkRequest requestFor(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The model's server gets no cookies back, and none it sets are kept.
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    return request;
}

} // namespace

struct LocalModel::Job {
    Manifest manifest;
    Path staging;
    std::optional<Path> replacing;
    size_t index = 0;
    qint64 doneBytes = 0;
    int shownPercent = -1;
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QFile> out;
    qint64 written = 0;
    std::optional<QString> trouble;
};

std::optional<LocalModel::Manifest> LocalModel::Manifest::decode(QByteArrayView json)
{
    auto object = Json::parseObject(json);
    if (!object)
        return std::nullopt;
    Manifest manifest;
    auto name = Json::string(*object, QLatin1StringView("name"));
    auto version = Json::string(*object, QLatin1StringView("version"));
    const QJsonValue files = object->value(QLatin1StringView("files"));
    if (!name || !version || !files.isArray())
        return std::nullopt;
    manifest.name = *name;
    manifest.version = *version;
    for (const QJsonValue& value : files.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject entry = value.toObject();
        auto path = Json::string(entry, QLatin1StringView("path"));
        auto url = Json::string(entry, QLatin1StringView("url"));
        auto bytes = Json::integer<qint64>(entry, QLatin1StringView("bytes"));
        auto sha = Json::string(entry, QLatin1StringView("sha256"));
        if (!path || !url || !bytes || !sha)
            return std::nullopt;
        manifest.files.push_back({*path, *url, *bytes, *sha});
    }
    return manifest;
}

QByteArray LocalModel::Manifest::encode() const
{
    QJsonArray list;
    for (const File& file : files)
        list.append(QJsonObject{{QStringLiteral("path"), file.path},
                                {QStringLiteral("url"), file.url},
                                {QStringLiteral("bytes"), file.bytes},
                                {QStringLiteral("sha256"), file.sha256}});
    const QJsonObject object{
        {QStringLiteral("name"), name}, {QStringLiteral("version"), version}, {QStringLiteral("files"), list}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QString> LocalModel::Manifest::problem() const
{
    if (!goodName(name) || !goodName(version))
        return QStringLiteral("bad name or version");
    if (files.empty())
        return QStringLiteral("no files");
    QSet<QString> seen;
    for (const File& file : files) {
        if (!goodPath(file.path, seen))
            return QStringLiteral("bad path");
        const QUrl url(file.url, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative() || (url.scheme() != u"https" && !allowsHTTP(url)))
            return QStringLiteral("bad url");
        if (file.bytes < 0 || !goodDigest(file.sha256))
            return QStringLiteral("bad file");
    }
    // A size that the sum cannot hold leaves neither progress nor a size to show.
    if (!totalBytes())
        return QStringLiteral("bad file");
    return std::nullopt;
}

QString LocalModel::Manifest::folderName() const { return name + u'-' + version; }

std::optional<qint64> LocalModel::Manifest::totalBytes() const
{
    qint64 sum = 0;
    for (const File& file : files)
        if (file.bytes < 0 || __builtin_add_overflow(sum, file.bytes, &sum))
            return std::nullopt;
    return sum;
}

LocalModel::LocalModel(Path root, QObject* parent) : QObject(parent), m_root(std::move(root))
{
    removeLeftovers();
    if (auto folder = findInstalled()) {
        m_installed = folder;
        m_state.phase = Phase::ready;
    }
}

LocalModel::~LocalModel()
{
    if (m_job && m_job->reply)
        m_job->reply->abort();
}

LocalModel& LocalModel::shared()
{
    static LocalModel* instance = [] {
        auto* model = new LocalModel(standardRoot());
        model->scheduleUpdates();
        return model;
    }();
    return *instance;
}

Path LocalModel::standardRoot() { return Paths::join(Paths::dataFolder(), QStringLiteral("Models")); }

bool LocalModel::allowsHTTP(const QUrl& url)
{
    if (url.scheme() != u"http")
        return false;
    const QString host = url.host();
    return host == u"localhost" || host == u"127.0.0.1" || host == u"::1";
}

std::optional<QUrl> LocalModel::settingAddress(const std::optional<QString>& text, const QString& what)
{
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http"))
        return std::nullopt;
    if (url.scheme() == u"https" || allowsHTTP(url))
        return url;
    static std::mutex mutex;
    static QSet<QString> told;
    {
        std::lock_guard lock(mutex);
        if (!told.contains(what + *text)) {
            told.insert(what + *text);
            Log::write(QStringLiteral("shape: %1 %2 refused: plain http goes only to this computer; no server is used")
                           .arg(what, url.toString(QUrl::RemoveUserInfo)));
        }
    }
    return QUrl();
}

QUrl LocalModel::manifestURL()
{
    if (auto chosen = settingAddress(Settings::shapeManifestURL(), QStringLiteral("manifest address")))
        return *chosen;
    const QString server = QStringLiteral(TOLVA_SHAPE_MODELS);
    if (server.isEmpty())
        return {};
    return QUrl(server + QStringLiteral("/models/lumo-1-mini/manifest.json"));
}

QString LocalModel::sizeText(qint64 bytes)
{
    const double megabytes = static_cast<double>(bytes) / 1'000'000.0;
    if (megabytes >= 1000) {
        const double gigabytes = std::round(megabytes / 100.0) / 10.0;
        if (gigabytes == std::floor(gigabytes))
            return QString::number(static_cast<qint64>(gigabytes)) + QStringLiteral(" GB");
        return QString::number(gigabytes, 'f', 1) + QStringLiteral(" GB");
    }
    return QString::number(std::max<qint64>(std::llround(megabytes), 1)) + QStringLiteral(" MB");
}

std::optional<QString> LocalModel::check(const Path& file, qint64 bytes, const QString& sha256)
{
    const qint64 size = Files::size(file).value_or(-1);
    if (size != bytes)
        return QStringLiteral("size %1, not %2").arg(size).arg(bytes);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        const QByteArray piece = in.read(hashChunk);
        if (piece.isEmpty())
            break;
        hash.addData(piece);
    }
    if (QString::fromLatin1(hash.result().toHex()) != sha256.toLower())
        return QStringLiteral("sha256 mismatch");
    return std::nullopt;
}

LocalModel::State LocalModel::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

bool LocalModel::isReady() const { return state().phase == Phase::ready; }

std::optional<Path> LocalModel::modelDirectory() const
{
    std::lock_guard lock(m_mutex);
    return m_state.phase == Phase::ready ? m_installed : std::nullopt;
}

void LocalModel::set(const State& state, const std::optional<Path>& installed)
{
    bool real = false;
    {
        std::lock_guard lock(m_mutex);
        real = !(state == m_state) || (installed && installed != m_installed);
        m_state = state;
        if (installed)
            m_installed = installed;
    }
    if (real)
        Q_EMIT changed();
}

std::optional<Path> LocalModel::findInstalled() const
{
    const auto name = Settings::shapeLocalModel();
    if (!name || name->isEmpty() || name->contains(u'/'))
        return std::nullopt;
    const Path folder = Paths::join(m_root, *name);
    auto bytes = Files::read(Paths::join(folder, QString::fromLatin1(Manifest::fileName)));
    if (!bytes)
        return std::nullopt;
    auto manifest = Manifest::decode(*bytes);
    if (!manifest || manifest->problem() || manifest->folderName() != *name)
        return std::nullopt;
    for (const File& file : manifest->files)
        if (Files::size(Paths::join(folder, file.path)) != file.bytes)
            return std::nullopt;
    return folder;
}

void LocalModel::removeLeftovers()
{
    // A download cut short by quitting leaves its staging folder; nothing resumes it, so it only takes room.
    auto names = Files::list(m_root);
    if (!names)
        return;
    for (const QString& name : *names) {
        if (!name.startsWith(stagingPrefix))
            continue;
        if (auto removed = Files::removeTree(Paths::join(m_root, name)); removed)
            Log::write(QStringLiteral("shape: removed the unfinished download %1").arg(name));
        else
            Log::write(QStringLiteral("shape: could not remove the unfinished download %1 (%2)")
                           .arg(name, removed.error().message));
    }
}

void LocalModel::fetchManifest(bool quietly, std::function<void(std::optional<Manifest>)> done)
{
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    auto finish = [this, quietly, done](std::optional<Manifest> manifest, const QString& problem) {
        if (manifest) {
            done(manifest);
            return;
        }
        Log::write(QStringLiteral("shape: %1 manifest not read (%2)").arg(modelLabel, problem));
        const Phase phase = state().phase;
        if (!quietly && phase != Phase::downloading && phase != Phase::ready)
            set(State{Phase::failed, 0, QStringLiteral("manifest: ") + problem});
        done(std::nullopt);
    };
    const QUrl url = manifestURL();
    if (url.isEmpty()) {
        finish(std::nullopt, QStringLiteral("no model server set up"));
        return;
    }
    QNetworkReply* reply = m_network->get(requestFor(url));
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > manifestLimit)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, finish] {
        reply->deleteLater();
        const bool tooLong = reply->bytesAvailable() > manifestLimit;
        if (reply->error() != QNetworkReply::NoError && !tooLong && statusOf(reply) == 0) {
            finish(std::nullopt, describe(reply));
            return;
        }
        const int status = statusOf(reply);
        if (status != 200) {
            finish(std::nullopt, QStringLiteral("http %1").arg(status));
            return;
        }
        auto manifest =
            tooLong || reply->error() != QNetworkReply::NoError ? std::nullopt : Manifest::decode(reply->readAll());
        if (!manifest) {
            finish(std::nullopt, QStringLiteral("unreadable"));
            return;
        }
        if (auto problem = manifest->problem()) {
            finish(std::nullopt, *problem);
            return;
        }
        finish(manifest, {});
    });
}

void LocalModel::download(const Manifest& manifest)
{
    Q_ASSERT(isMainThread());
    const Phase phase = state().phase;
    if (phase == Phase::downloading || phase == Phase::ready)
        return;
    set(State{Phase::downloading, 0, {}});
    start(manifest, std::nullopt);
}

void LocalModel::start(const Manifest& manifest, const std::optional<Path>& replacing)
{
    if (m_job)
        return;
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    m_job = std::make_unique<Job>();
    m_job->manifest = manifest;
    m_job->staging = Paths::join(m_root, stagingPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    m_job->replacing = replacing;
    if (auto made = Files::makeFolder(m_job->staging, 0700); !made) {
        fail(QStringLiteral("could not make %1: %2").arg(Paths::lastComponent(m_job->staging), made.error().message));
        return;
    }
    const int count = static_cast<int>(manifest.files.size());
    const qint64 megabytes = std::llround(static_cast<double>(manifest.totalBytes().value_or(0)) / 1'000'000.0);
    Log::write(QStringLiteral("shape: downloading %1 %2, %3 file%4, %5 MB%6")
                   .arg(manifest.name, manifest.version)
                   .arg(count)
                   .arg(count == 1 ? QString() : QStringLiteral("s"))
                   .arg(megabytes)
                   .arg(replacing ? QStringLiteral(", over ") + Paths::lastComponent(*replacing) : QString()));
    next();
}

void LocalModel::next()
{
    if (!m_job)
        return;
    Job& job = *m_job;
    if (job.index >= job.manifest.files.size()) {
        install();
        return;
    }
    const File& file = job.manifest.files[job.index];
    const QUrl url(file.url, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && !allowsHTTP(url))) {
        fail(QStringLiteral("bad url"));
        return;
    }
    // The manifest's checks keep every path inside the staging folder; the file goes straight to disk.
    const Path destination = Paths::join(job.staging, file.path);
    if (auto made = Files::makeFolder(Paths::parent(destination), 0700); !made) {
        fail(QStringLiteral("%1: could not keep (%2)").arg(file.path, made.error().message));
        return;
    }
    job.out = std::make_unique<QFile>(destination);
    if (!job.out->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(QStringLiteral("%1: could not keep (%2)").arg(file.path, job.out->errorString()));
        return;
    }
    job.written = 0;
    job.trouble.reset();
    QNetworkReply* reply = m_network->get(requestFor(url));
    job.reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (!m_job || m_job->reply != reply || m_job->trouble)
            return;
        Job& job = *m_job;
        const File& file = job.manifest.files[job.index];
        if (statusOf(reply) != 200)
            return;
        const QByteArray piece = reply->readAll();
        if (job.written + piece.size() > file.bytes) {
            // More than the manifest promised: stop at once rather than fill the disk.
            job.trouble =
                QStringLiteral("%1: size %2, not %3").arg(file.path).arg(job.written + piece.size()).arg(file.bytes);
            reply->abort();
            return;
        }
        if (job.out->write(piece) != piece.size()) {
            job.trouble = QStringLiteral("%1: could not keep (%2)").arg(file.path, job.out->errorString());
            reply->abort();
            return;
        }
        job.written += piece.size();
        const qint64 total = std::max<qint64>(job.manifest.totalBytes().value_or(0), 1);
        const double fraction = static_cast<double>(job.doneBytes + job.written) / static_cast<double>(total);
        const int percent = static_cast<int>(fraction * 100);
        if (percent != job.shownPercent) {
            job.shownPercent = percent;
            if (state().phase == Phase::downloading)
                set(State{Phase::downloading, std::clamp(fraction, 0.0, 1.0), {}});
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (m_job && m_job->reply == reply)
            fileArrived();
    });
}

void LocalModel::fileArrived()
{
    Job& job = *m_job;
    QNetworkReply* reply = job.reply;
    const File file = job.manifest.files[job.index];
    const int status = statusOf(reply);
    const bool flushed = job.out->flush();
    job.out->close();
    if (job.trouble) {
        fail(*job.trouble);
        return;
    }
    if (status != 200 && status != 0) {
        fail(QStringLiteral("%1: http %2").arg(file.path).arg(status));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("%1: %2").arg(file.path, describe(reply)));
        return;
    }
    if (!flushed) {
        fail(QStringLiteral("%1: could not keep (%2)").arg(file.path, job.out->errorString()));
        return;
    }
    // Hashing a large file takes seconds: it runs in the background and the job goes on when it is done.
    const Path destination = Paths::join(job.staging, file.path);
    QPointer<LocalModel> self(this);
    Job* current = m_job.get();
    runInBackground([self, current, destination, file] {
        auto problem = check(destination, file.bytes, file.sha256);
        runOnMain([self, current, file, problem] {
            if (!self || self->m_job.get() != current)
                return;
            if (problem) {
                self->fail(file.path + QStringLiteral(": ") + *problem);
                return;
            }
            self->m_job->doneBytes += file.bytes;
            self->m_job->index += 1;
            self->next();
        });
    });
}

void LocalModel::install()
{
    if (!m_job)
        return;
    const Manifest manifest = m_job->manifest;
    const Path staging = m_job->staging;
    const std::optional<Path> replacing = m_job->replacing;
    const QString name = manifest.folderName();
    const Path final = Paths::join(m_root, name);
    Result<void> done =
        Files::writeAtomically(Paths::join(staging, QString::fromLatin1(Manifest::fileName)), manifest.encode());
    if (done && Files::exists(final))
        done = Files::removeTree(final);
    if (done)
        done = Files::move(staging, final, Files::Replace::no);
    if (!done) {
        fail(QStringLiteral("could not install: ") + done.error().message);
        return;
    }
    m_job.reset();
    Settings::setShapeLocalModel(name);
    Log::write(QStringLiteral("shape: %1 ready").arg(name));
    set(State{Phase::ready, 0, {}}, final);
    if (replacing && *replacing != final) {
        const Path old = *replacing;
        runInBackground([old] {
            if (auto removed = Files::removeTree(old); removed)
                Log::write(QStringLiteral("shape: %1 removed").arg(Paths::lastComponent(old)));
            else
                Log::write(QStringLiteral("shape: %1 not removed (%2)")
                               .arg(Paths::lastComponent(old), removed.error().message));
        });
    }
}

void LocalModel::fail(const QString& reason)
{
    // A copy: the reason may be the job's own, which is dropped below.
    const QString why = reason;
    const bool update = m_job && m_job->replacing;
    if (m_job) {
        if (m_job->reply) {
            m_job->reply->disconnect(this);
            m_job->reply->abort();
        }
        if (auto removed = Files::removeTree(m_job->staging); !removed)
            Log::write(QStringLiteral("shape: could not remove %1 (%2)")
                           .arg(Paths::lastComponent(m_job->staging), removed.error().message));
        m_job.reset();
    }
    Log::write(QStringLiteral("shape: %1 download failed (%2)").arg(modelLabel, why));
    if (!update)
        set(State{Phase::failed, 0, why});
}

void LocalModel::scheduleUpdates()
{
    if (m_updates)
        return;
    // The first check comes a minute after start, then one a day. A monotonic timer stops while the computer
    // sleeps, so the day is measured on the boot clock, which does not, and looked at every ten minutes.
    m_updates = new QTimer(this);
    m_updates->setSingleShot(true);
    m_updates->setTimerType(Qt::VeryCoarseTimer);
    connect(m_updates, &QTimer::timeout, this, [this] {
        const double now = bootSeconds();
        if (now >= m_nextCheck) {
            m_nextCheck = now + daySeconds;
            checkForUpdate();
        }
        m_updates->start(dayLookMs);
    });
    m_nextCheck = 0;
    m_updates->start(firstCheckMs);
}

void LocalModel::checkForUpdate()
{
    if (!ShapeRunner::canRun())
        return;
    const auto folder = modelDirectory();
    if (!folder)
        return;
    const QString name = Paths::lastComponent(*folder);
    if (Settings::shapeLocalModel() != name)
        return;
    fetchManifest(false, [this, folder, name](std::optional<Manifest> manifest) {
        if (!manifest || manifest->folderName() == name || modelDirectory() != folder)
            return;
        start(*manifest, folder);
    });
}

} // namespace tolva
