#pragma once

#include "base/Clock.h"
#include "base/Paths.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolva {

class FolderWatch;
class SerialQueue;

/// The captures of the library folder, newest first, each with its date, length, marks, state and one-line text,
/// ready for a search that ignores case and accents. Scans run on a queue of the index's own; what a scan
/// learned per folder is kept in a cache file, so that a launch shows the last list at once and a folder is read
/// again only when its files or the clean-up changed. Main thread, except where a member says otherwise.
class CaptureIndex final : public QObject {
    Q_OBJECT
public:
    struct Capture {
        enum class State { words, noWords, pending };

        Path path;
        QDateTime date;
        double duration = 0;
        int64_t marks = 0;
        State state = State::noWords;
        /// The delivered text as one line; empty unless the state is `words`.
        QString text;
        /// `text` folded for search.
        QString folded;

        [[nodiscard]] const Path& folder() const { return path; }
        /// `text` without case or accents, the same in every locale. Any thread.
        [[nodiscard]] static QString fold(QStringView text);
        /// Whether every word, already folded with `fold`, occurs in the text; an empty list always does.
        [[nodiscard]] bool contains(const QStringList& foldedWords) const;

        friend bool operator==(const Capture&, const Capture&) = default;
    };

    /// What the index needs of the clean-up: the text delivered for a capture folder, and the name of the
    /// clean-up's current version. Both are called on the index's queue.
    using PastedText = std::function<QString(const Path& folder)>;
    struct TextSource {
        PastedText pastedText;
        std::function<QString()> versionKey;
    };

    /// What a scan learned per folder, as the cache file keeps it between launches.
    struct CacheEntry {
        Path path;
        /// The change stamp of the folder when it was read.
        double stamp = 0;
        /// Nothing when the folder lists no capture.
        std::optional<Capture> capture;
        /// True when the text came from a fresh clean-up (no delivered.json), so it depends on the clean-up version.
        std::optional<bool> cleaned;
    };
    struct Cache {
        QString library;
        std::vector<CacheEntry> entries;
        /// The clean-up version the texts were made with.
        std::optional<QString> cleanup;
    };
    /// The cache file's bytes read back: nothing when they are not a cache of this version. A damaged entry is
    /// dropped on its own. Any thread.
    [[nodiscard]] static std::optional<Cache> parseCache(QByteArrayView bytes);
    /// The bytes of the cache file; nothing when a number in it cannot be written. Any thread.
    [[nodiscard]] static std::optional<QByteArray> writeCache(const Cache& cache);

    /// $XDG_CACHE_HOME/app.tolva.Tolva/captures.json.
    [[nodiscard]] static std::optional<Path> defaultCacheFile();

    /// A stopped, empty index. Without a cache file nothing is read or written between launches.
    explicit CaptureIndex(TextSource cleanup, std::optional<Path> cacheFile = defaultCacheFile(),
                          Clock& clock = Clock::system());
    ~CaptureIndex() override;

    /// Starts watching the library folder and refreshes now.
    void start();
    /// Stops watching; the list stays as it is.
    void stop();

    /// The published list, in the library's order: newest first.
    [[nodiscard]] const QList<Capture>& captures() const { return m_captures; }
    /// Whether a list for the current library folder has been published.
    [[nodiscard]] bool loaded() const { return m_loaded; }
    /// Whether a refresh is pending or a scan is under way.
    [[nodiscard]] bool busy() const { return m_refreshQueued || m_scanning; }
    /// Called after `captures` changed.
    std::function<void()> onChange;

    /// Drops a capture from the list (the folder itself is left alone).
    void remove(const Path& folder);

    /// One folder's capture as listed, or nothing when it is not a finished dictation with words, marks or a
    /// transcript under way. Any thread.
    [[nodiscard]] static std::optional<Capture> read(const Path& folder, const PastedText& pastedText);

public Q_SLOTS:
    /// A capture folder is complete; the list follows shortly.
    void captureFinished();
    /// The dictionary's words changed, and with them the text a fresh clean-up gives.
    void wordListChanged();

private:
    struct Core;

    void refreshSoon();
    void refresh();
    void publish(const Path& folder, const QList<Capture>& list);
    void arm(const Path& folder);
    void disarm();
    void folderChanged(bool folderGone);
    void changed();

    std::shared_ptr<Core> m_core;
    std::unique_ptr<SerialQueue> m_queue;
    Clock& m_clock;
    QList<Capture> m_captures;
    bool m_loaded = false;
    bool m_watching = false;
    std::optional<Path> m_library;
    FolderWatch* m_watcher = nullptr;
    Path m_watchedPath;
    bool m_scanning = false;
    bool m_scanAgain = false;
    bool m_refreshQueued = false;
    std::unique_ptr<Timer> m_debounce;
};

} // namespace tolva
