#pragma once

#include "app/UpdateFeed.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace tolva {

/// Asks the update feed named when Tolva was built whether a newer version exists. With no feed, or when the
/// request fails, it says so; it never claims to be up to date without a good answer from the feed.
class Updater : public QObject {
    Q_OBJECT
public:
    enum class Outcome { newer, upToDate, notSetUp, failed };
    struct Answer {
        Outcome outcome;
        QString text;             // what the person is told
        std::optional<QUrl> page; // where the newer version is described
    };

    /// `feed` is the build's feed address (empty: updates are not set up).
    explicit Updater(QString feed, QObject* parent = nullptr);
    ~Updater() override;

    /// One check; `done` gets the answer on the main thread.
    void check(std::function<void(const Answer&)> done);
    /// A check that shows its answer in a small window, with a button to the page of a newer version.
    void checkForUpdates();
    [[nodiscard]] QString userAgent() const { return m_userAgent; }
    /// The operating system's version as "major.minor", the form sent to the feed.
    [[nodiscard]] static QString osVersion();
    /// The same of a system's own version text, its parts kept as written: "22.04" stays "22.04", "12" is "12.0".
    [[nodiscard]] static QString osVersion(const QString& productVersion);

    /// Time allowed for the feed to answer.
    static constexpr int timeoutMs = 15000;

private:
    QString m_feed;
    QString m_userAgent;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace tolva
