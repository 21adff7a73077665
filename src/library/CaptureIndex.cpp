#include "library/CaptureIndex.h"

#include "base/AppInfo.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/SerialQueue.h"
#include "base/Text.h"
#include "base/Time.h"
#include "library/FolderWatch.h"
#include "library/Library.h"
#include "records/CaptureMeta.h"
#include "settings/Settings.h"

#include <QHash>
#include <QPointer>

#include <cmath>
#include <limits>
#include <vector>

namespace tolva {
namespace {

constexpr int64_t cacheVersion = 3;
/// The record of the text delivered for a capture, kept by the clean-up. Its time stamps a folder's text.
constexpr const char* deliveredFile = "delivered.json";
constexpr double debounceSeconds = 0.2;
/// The cache stores dates as seconds since 1 January 2001, UTC.
constexpr double referenceDateOffset = 978307200.0;

using Capture = CaptureIndex::Capture;

QDateTime distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC); }

QString rawValue(Capture::State state)
{
    switch (state) {
    case Capture::State::words: return QStringLiteral("words");
    case Capture::State::noWords: return QStringLiteral("noWords");
    case Capture::State::pending: return QStringLiteral("pending");
    }
    return {};
}

std::optional<Capture::State> stateFromRawValue(QStringView raw)
{
    if (raw == u"words")
        return Capture::State::words;
    if (raw == u"noWords")
        return Capture::State::noWords;
    if (raw == u"pending")
        return Capture::State::pending;
    return std::nullopt;
}

/// A count read from a number: its whole part, or 0 when it is not finite or does not fit.
int64_t wholeTowardZero(double x)
{
    if (!std::isfinite(x) || std::abs(x) >= 9.2e18)
        return 0;
    return static_cast<int64_t>(std::trunc(x));
}

/// The pieces of `text` between line breaks, joined by single spaces and trimmed.
QString oneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue; // the \n that follows makes the one break
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85))
            out.append(QLatin1Char(' '));
        else
            out.append(c);
    }
    return out.trimmed();
}

/// The larger of the times of meta.json and delivered.json, which together decide what a folder lists.
double changeStamp(const Path& folder, bool* hasDelivered)
{
    const double meta = Library::metaStamp(folder).value_or(0);
    const auto delivered = Files::modificationTime(Paths::join(folder, QLatin1String(deliveredFile)));
    *hasDelivered = delivered.has_value();
    return delivered ? std::max(meta, *delivered) : meta;
}

QJsonObject encode(const Capture& capture)
{
    return {{QStringLiteral("path"), capture.path},
            {QStringLiteral("date"), Time::toSeconds(capture.date) - referenceDateOffset},
            {QStringLiteral("duration"), capture.duration},
            {QStringLiteral("marks"), static_cast<qint64>(capture.marks)},
            {QStringLiteral("state"), rawValue(capture.state)},
            {QStringLiteral("text"), capture.text}};
}

std::optional<Capture> decodeCapture(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto path = Json::string(o, QLatin1String("path"));
    const auto date = Json::number(o, QLatin1String("date"));
    const auto duration = Json::number(o, QLatin1String("duration"));
    const auto marks = Json::integer<int64_t>(o, QLatin1String("marks"));
    const auto stateText = Json::string(o, QLatin1String("state"));
    const auto text = Json::string(o, QLatin1String("text"));
    if (!path || !date || !duration || !marks || !stateText || !text)
        return std::nullopt;
    const auto state = stateFromRawValue(*stateText);
    // A date beyond the calendar the times are kept in gives no capture, rather than one without a date.
    const QDateTime when = Time::fromSeconds(*date + referenceDateOffset);
    if (!state || !when.isValid())
        return std::nullopt;
    return Capture{*path, when, *duration, *marks, *state, *text, Capture::fold(*text)};
}

} // namespace

// ---- What the queue owns: the cache in memory and the scans ----

std::optional<CaptureIndex::Cache> CaptureIndex::parseCache(QByteArrayView bytes)
{
    const auto object = Json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    const auto version = Json::integer<int64_t>(*object, QLatin1String("version"));
    const auto library = Json::string(*object, QLatin1String("library"));
    const QJsonValue entries = object->value(QLatin1String("entries"));
    const QJsonValue cleanupKey = object->value(QLatin1String("cleanup"));
    if (version != cacheVersion || !library || !entries.isArray() ||
        !(cleanupKey.isUndefined() || cleanupKey.isString()))
        return std::nullopt;
    Cache read{*library, {}, Json::string(cleanupKey)};
    // A damaged entry is dropped on its own: its folder is then simply read again.
    for (const QJsonValue& value : entries.toArray()) {
        const QJsonObject o = value.toObject();
        const auto path = Json::string(o, QLatin1String("path"));
        const auto stamp = Json::number(o, QLatin1String("stamp"));
        const QJsonValue capture = o.value(QLatin1String("capture"));
        const QJsonValue cleaned = o.value(QLatin1String("cleaned"));
        if (!path || !stamp || !(cleaned.isUndefined() || cleaned.isBool()))
            continue;
        CacheEntry entry{*path, *stamp, std::nullopt, Json::boolean(cleaned)};
        if (!capture.isUndefined()) {
            entry.capture = decodeCapture(capture);
            if (!entry.capture)
                continue;
        }
        read.entries.push_back(std::move(entry));
    }
    return read;
}

std::optional<QByteArray> CaptureIndex::writeCache(const Cache& cache)
{
    QJsonArray entries;
    for (const CacheEntry& entry : cache.entries) {
        QJsonObject o{{QStringLiteral("path"), entry.path}, {QStringLiteral("stamp"), entry.stamp}};
        if (entry.capture)
            o.insert(QStringLiteral("capture"), encode(*entry.capture));
        if (entry.cleaned)
            o.insert(QStringLiteral("cleaned"), *entry.cleaned);
        entries.append(o);
    }
    QJsonObject object{{QStringLiteral("version"), static_cast<qint64>(cacheVersion)},
                       {QStringLiteral("library"), cache.library},
                       {QStringLiteral("entries"), entries}};
    if (cache.cleanup)
        object.insert(QStringLiteral("cleanup"), *cache.cleanup);
    auto bytes = Json::write(object, Json::Form::compact);
    if (!bytes)
        return std::nullopt;
    return *std::move(bytes);
}

// ---- What the queue owns: the cache in memory and the scans ----

struct CaptureIndex::Core {
    using Entry = CacheEntry;

    TextSource cleanup;
    std::optional<Path> cacheFile;
    QHash<QString, Entry> cache;
    Cache stored;
    bool cacheRead = false;

    void readCache();
    void writeCache() const;
    [[nodiscard]] std::optional<QList<Capture>> keptList(const Path& folder);
    [[nodiscard]] QList<Capture> scan(const Path& folder);
};

void CaptureIndex::Core::readCache()
{
    if (cacheRead)
        return;
    cacheRead = true;
    if (!cacheFile)
        return;
    const auto bytes = Files::read(*cacheFile);
    if (!bytes)
        return;
    auto read = parseCache(*bytes);
    if (!read)
        return;
    stored = *std::move(read);
    cache.clear();
    cache.reserve(static_cast<qsizetype>(stored.entries.size()));
    for (const Entry& entry : stored.entries)
        if (!cache.contains(entry.path))
            cache.insert(entry.path, entry);
}

void CaptureIndex::Core::writeCache() const
{
    if (!cacheFile)
        return;
    // The cache only saves time: a failure to write it costs the next launch a full scan, nothing more.
    const auto bytes = CaptureIndex::writeCache(stored);
    if (!bytes)
        return;
    (void)Files::makeFolder(Paths::parent(*cacheFile));
    (void)Files::writeAtomically(*cacheFile, *bytes);
}

std::optional<QList<Capture>> CaptureIndex::Core::keptList(const Path& folder)
{
    readCache();
    if (stored.library != folder)
        return std::nullopt;
    QList<Capture> list;
    for (const Entry& entry : stored.entries)
        if (entry.capture)
            list << *entry.capture;
    if (list.isEmpty())
        return std::nullopt;
    return list;
}

QList<Capture> CaptureIndex::Core::scan(const Path& folder)
{
    readCache();
    const QString key = cleanup.versionKey ? cleanup.versionKey() : QString();
    const bool cleanupUnchanged = stored.cleanup && *stored.cleanup == key;

    QHash<QString, Entry> fresh;
    std::vector<Entry> entries;
    QList<Capture> result;
    bool reread = false;
    const QList<Path> folders = Library::recordings(folder);
    fresh.reserve(folders.size());
    entries.reserve(static_cast<size_t>(folders.size()));
    for (const Path& path : folders) {
        bool hasDelivered = false;
        const double stamp = changeStamp(path, &hasDelivered);
        Entry entry;
        const auto old = cache.constFind(path);
        if (old != cache.constEnd() && old->stamp == stamp &&
            (cleanupUnchanged || !old->capture || old->cleaned == false)) {
            entry = *old;
        } else {
            entry = {path, stamp, read(path, cleanup.pastedText), !hasDelivered};
            reread = true;
        }
        if (entry.capture)
            result << *entry.capture;
        fresh.insert(path, entry);
        entries.push_back(std::move(entry));
    }
    const bool sameCount = fresh.size() == cache.size();
    cache = std::move(fresh);
    stored = {folder, std::move(entries), key};
    if (!(sameCount && cleanupUnchanged && !reread))
        writeCache();
    return result;
}

// ---- One folder ----

QString Capture::fold(QStringView text)
{
    // Decompose, drop the combining marks, then fold the case: "É" and "e" meet, whatever the locale.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            bare.append(c);
    return Text::foldCase(bare);
}

bool Capture::contains(const QStringList& foldedWords) const
{
    for (const QString& word : foldedWords)
        if (!folded.contains(word))
            return false;
    return true;
}

std::optional<Path> CaptureIndex::defaultCacheFile()
{
    const Path folder = Paths::cacheFolder();
    if (folder.isEmpty())
        return std::nullopt;
    return Paths::join(folder, QStringLiteral("captures.json"));
}

std::optional<Capture> CaptureIndex::read(const Path& folder, const PastedText& pastedText)
{
    auto meta = Json::readObject(CaptureMeta::path(folder));
    if (!meta)
        return std::nullopt;
    if (Json::string(*meta, QLatin1String("kind")) != u"dictation")
        return std::nullopt;
    if (Json::boolean(*meta, CaptureMeta::Key::paused) == true)
        return std::nullopt;
    const auto transcript = Json::string(*meta, QLatin1String("transcript"));
    // Still being recorded: nothing to show yet.
    if (transcript == u"pending" && !meta->contains(QLatin1String("endedAt")))
        return std::nullopt;

    Capture capture;
    capture.path = folder;
    std::optional<QDateTime> date;
    if (auto started = Json::string(*meta, QLatin1String("startedAt")))
        date = Time::parseIso8601(*started);
    if (!date)
        date = Library::madeAt(folder);
    capture.date = date.value_or(distantPast());
    capture.duration = Json::number(*meta, QLatin1String("duration")).value_or(0);
    if (auto marks = Json::number(*meta, CaptureMeta::Key::annotations))
        capture.marks = wholeTowardZero(*marks);

    if (Json::boolean(*meta, CaptureMeta::Key::recordingFailed) == true || transcript == u"failed" ||
        transcript == u"unsupported") {
        capture.state = Capture::State::noWords;
    } else if (transcript == u"pending") {
        capture.state = Capture::State::pending;
    } else {
        capture.text = pastedText ? oneLine(pastedText(folder)) : QString();
        capture.state = capture.text.isEmpty() ? Capture::State::noWords : Capture::State::words;
    }
    if (capture.state == Capture::State::noWords && capture.marks <= 0)
        return std::nullopt;
    capture.folded = Capture::fold(capture.text);
    return capture;
}

// ---- The main thread's side ----

CaptureIndex::CaptureIndex(TextSource cleanup, std::optional<Path> cacheFile, Clock& clock)
    : m_core(std::make_shared<Core>()),
      m_queue(std::make_unique<SerialQueue>(QString::fromLatin1(AppInfo::bundleId) + QStringLiteral(".capture-index"))),
      m_clock(clock)
{
    m_core->cleanup = std::move(cleanup);
    m_core->cacheFile = std::move(cacheFile);
}

CaptureIndex::~CaptureIndex()
{
    stop();
    // The queue finishes a scan under way; its result then finds no index to go to.
    m_queue.reset();
}

void CaptureIndex::start()
{
    m_watching = true;
    refresh();
}

void CaptureIndex::stop()
{
    if (!m_watching)
        return;
    m_watching = false;
    disarm();
}

void CaptureIndex::captureFinished()
{
    if (m_watching)
        refreshSoon();
}

void CaptureIndex::wordListChanged()
{
    if (m_watching)
        refreshSoon();
}

void CaptureIndex::remove(const Path& folder)
{
    const qsizetype before = m_captures.size();
    m_captures.removeIf([&](const Capture& capture) { return capture.path == folder; });
    if (m_captures.size() != before)
        changed();
}

void CaptureIndex::refreshSoon()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // A burst of events within the delay gives one refresh.
    m_debounce = m_clock.after(debounceSeconds, [this] {
        m_refreshQueued = false;
        refresh();
    });
}

void CaptureIndex::refresh()
{
    if (!m_watching)
        return;
    const Path folder = Settings::saveDirURL();
    if (m_library && *m_library != folder) {
        m_captures.clear();
        m_loaded = false;
        changed();
    }
    m_library = folder;
    arm(folder);
    if (m_scanning) {
        m_scanAgain = true;
        return;
    }
    m_scanning = true;
    const bool firstLoad = !m_loaded;
    QPointer<CaptureIndex> self(this);
    m_queue->async([core = m_core, self, folder, firstLoad] {
        if (firstLoad) {
            if (auto kept = core->keptList(folder))
                runOnMain([self, folder, kept = *kept] {
                    if (self)
                        self->publish(folder, kept);
                });
        }
        QList<Capture> list = core->scan(folder);
        runOnMain([self, folder, list = std::move(list)] {
            if (!self)
                return;
            self->m_scanning = false;
            self->publish(folder, list);
            if (self->m_scanAgain) {
                self->m_scanAgain = false;
                self->refresh();
            }
        });
    });
}

void CaptureIndex::publish(const Path& folder, const QList<Capture>& list)
{
    // The library may have moved while the scan ran; its list belongs to nobody now.
    if (!m_library || *m_library != folder)
        return;
    if (m_loaded && list == m_captures)
        return;
    m_loaded = true;
    m_captures = list;
    changed();
}

void CaptureIndex::arm(const Path& folder)
{
    if (m_watcher && m_watchedPath == folder)
        return;
    disarm();
    auto* watcher = FolderWatch::make(folder, this);
    if (!watcher)
        return; // no folder to watch: the list then follows only the notifications
    connect(watcher, &FolderWatch::changed, this, &CaptureIndex::folderChanged);
    m_watcher = watcher;
    m_watchedPath = folder;
}

void CaptureIndex::disarm()
{
    if (!m_watcher)
        return;
    // The watcher may be the one whose signal is being delivered.
    m_watcher->disconnect(this);
    m_watcher->deleteLater();
    m_watcher = nullptr;
    m_watchedPath.clear();
}

void CaptureIndex::folderChanged(bool folderGone)
{
    // When the library folder itself was removed or moved, the watch has lost it; the refresh arms a new one
    // on the folder the settings name.
    if (folderGone)
        disarm();
    refreshSoon();
}

void CaptureIndex::changed()
{
    if (onChange)
        onChange();
}

} // namespace tolva
