#pragma once

#include "base/Paths.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace tolva {

/// The local language model: its manifest, its store on disk, its download, verification and installation, and
/// the daily update check. Its state may be read from any thread; everything else runs on the main thread,
/// except hashing, which runs in the background.
class LocalModel : public QObject {
    Q_OBJECT
public:
    struct File {
        QString path;
        QString url;
        qint64 bytes = 0;
        QString sha256;
        friend bool operator==(const File&, const File&) = default;
    };

    struct Manifest {
        QString name;
        QString version;
        std::vector<File> files;

        static constexpr const char* fileName = "manifest.json";
        /// The manifest a server or the store gave, when every key is there with its type.
        [[nodiscard]] static std::optional<Manifest> decode(QByteArrayView json);
        [[nodiscard]] QByteArray encode() const;
        /// Why the manifest may not be used ("bad path", "bad url", …), or nothing when it may.
        [[nodiscard]] std::optional<QString> problem() const;
        /// "name-version": the model's folder in the store.
        [[nodiscard]] QString folderName() const;
        /// The sum of the files' sizes; nothing when it does not fit in 64 bits.
        [[nodiscard]] std::optional<qint64> totalBytes() const;
        friend bool operator==(const Manifest&, const Manifest&) = default;
    };

    enum class Phase { notDownloaded, downloading, failed, ready };
    struct State {
        Phase phase = Phase::notDownloaded;
        double fraction = 0;
        QString why;
        friend bool operator==(const State&, const State&) = default;
    };

    /// The store at `root` (the standard one is `standardRoot()`). Made on the main thread.
    explicit LocalModel(Path root, QObject* parent = nullptr);
    ~LocalModel() override;

    /// The app's one instance, over the standard store.
    static LocalModel& shared();

    [[nodiscard]] static Path standardRoot();
    [[nodiscard]] const Path& root() const { return m_root; }
    /// Plain http is allowed only towards this computer itself.
    [[nodiscard]] static bool allowsHTTP(const QUrl& url);
    /// The address a setting gives, `what` naming it in the log: nothing when the setting is absent or not an
    /// http or https address, so that the built-in one applies. A plain http address towards another computer is
    /// refused, logged once, and gives an empty address: no server at all, never the built-in one in its place,
    /// which would be sent what was meant for the person's own.
    [[nodiscard]] static std::optional<QUrl> settingAddress(const std::optional<QString>& text, const QString& what);
    /// The manifest's address: the "ShapeManifestURL" setting when it is usable, empty when it is refused, else the
    /// built-in one (which may be unset, giving an empty address).
    [[nodiscard]] static QUrl manifestURL();
    /// "640 MB", "1.3 GB".
    [[nodiscard]] static QString sizeText(qint64 bytes);
    /// Whether a downloaded file is whole: nothing when it is, else "size 9, not 10", "unreadable" or
    /// "sha256 mismatch".
    [[nodiscard]] static std::optional<QString> check(const Path& file, qint64 bytes, const QString& sha256);

    [[nodiscard]] State state() const;
    [[nodiscard]] bool isReady() const;
    /// The installed model's folder while the state is ready.
    [[nodiscard]] std::optional<Path> modelDirectory() const;

    /// Fetches and accepts the manifest; calls back on the main thread with it, or nothing.
    void fetchManifest(bool quietly, std::function<void(std::optional<Manifest>)> done);
    /// Downloads and installs the model of a fetched manifest, unless one is downloading or ready.
    void download(const Manifest& manifest);
    /// Starts the daily update check, the first one a minute from now.
    void scheduleUpdates();
    /// Looks for a newer model now, as the daily check does, and installs it over the old one.
    void checkForUpdate();

Q_SIGNALS:
    /// The state or the installed folder changed. Always on the main thread.
    void changed();

private:
    struct Job;
    void set(const State& state, const std::optional<Path>& installed = std::nullopt);
    [[nodiscard]] std::optional<Path> findInstalled() const;
    void removeLeftovers();
    void start(const Manifest& manifest, const std::optional<Path>& replacing);
    void next();
    void fileArrived();
    void install();
    void fail(const QString& why);

    Path m_root;
    mutable std::mutex m_mutex;
    State m_state;
    std::optional<Path> m_installed;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<Job> m_job;
    QTimer* m_updates = nullptr;
    /// When the next daily check is due, in seconds of the boot clock.
    double m_nextCheck = 0;
};

} // namespace tolva
