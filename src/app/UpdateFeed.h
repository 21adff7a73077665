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
/// The error codes of `requestUrl`.
enum : int { notSetUp = 3, refused = 4 };
/// The feed's address with the parameters added. `notSetUp` when `feed` is empty; `refused`, saying why, when it
/// is not an https address: the answer names the page the person is sent to, so it must come from the feed
/// itself. Plain http is taken from this computer alone, as for the other services.
[[nodiscard]] Result<QUrl> requestUrl(const QString& feed, const QList<QPair<QString, QString>>& parameters);
/// The most of an answer that is read: a version and a page take a few hundred bytes.
inline constexpr qint64 answerLimit = 64 * 1024;

struct Release {
    QString version;
    std::optional<QUrl> page; // only an https address is kept
};
/// The feed's answer, or an error that says what was wrong with it. The version must be a version number and
/// nothing else.
[[nodiscard]] Result<Release> parse(const QByteArray& body);
/// Whether `candidate` is a later version than `running` ("0.10.0" is later than "0.9.1").
[[nodiscard]] bool isNewer(const QString& candidate, const QString& running);

} // namespace UpdateFeed

} // namespace tolva
