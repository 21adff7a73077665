#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace tolva {

/// The pure parts of our small updater: what it sends to the update feed and how it reads the answer. It
/// never downloads or installs anything; it only tells the person that a newer version exists and where.
///
/// The feed answers a GET with a JSON object: {"version": "0.2.0", "page": "https://…"} (the page optional).
namespace UpdateFeed {

/// The band of the number of captures sent with a request: "0", "1-5", "6-20", "21+".
[[nodiscard]] QString recordingsBand(qint64 count);
/// "Tolva/" + build + " " + the updater's own user agent without its first word.
[[nodiscard]] QString userAgent(const QString& build, const QString& ownAgent);
/// The updater's own user agent.
[[nodiscard]] QString ownAgent();
/// The usage parameters of a request: none unless the person shares usage.
[[nodiscard]] QList<QPair<QString, QString>> parameters(bool shareUsage, const QString& osVersion, qint64 recordings);
/// The feed's address with the parameters added; nothing when `feed` is empty or not an http(s) address.
[[nodiscard]] std::optional<QUrl> requestUrl(const QString& feed, const QList<QPair<QString, QString>>& parameters);

struct Release {
    QString version;
    std::optional<QUrl> page; // only an https address is kept
};
/// The feed's answer, or an error that says what was wrong with it.
[[nodiscard]] Result<Release> parse(const QByteArray& body);
/// Whether `candidate` is a later version than `running` ("0.10.0" is later than "0.9.1").
[[nodiscard]] bool isNewer(const QString& candidate, const QString& running);

} // namespace UpdateFeed

} // namespace tolva
