#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>

#include <functional>
#include <optional>

namespace tolva {
struct Transcript;
}

/// A capture's meta.json: its path, the stamps that change it, and the keys and stamps of a dictation's.
namespace tolva::CaptureMeta {

inline constexpr const char* filename = "meta.json";

/// The path of meta.json in `dir`.
[[nodiscard]] Path path(const Path& dir);

// Every change is a read-merge-write on one serial queue, so that no two writers ever interleave.

/// Lenient stamp: `status` goes under "transcript", then `extra` is merged over, a null value removing its key.
/// A missing meta.json starts from an empty object, and so does a malformed one, which is first kept aside as
/// "meta-unread.json"; one that exists but cannot be read, or cannot be moved aside, is left alone. Never fails.
void stamp(const Path& dir, const std::optional<QString>& status = std::nullopt, const QJsonObject& extra = {});
using Validate = std::function<Result<void>(const QJsonObject& meta)>;
/// Strict stamp: fails, writing nothing, when the file cannot be read, is not an object or fails `validate`.
[[nodiscard]] Result<void> stampChecked(const Path& dir, const QJsonObject& extra, const Validate& validate);
/// Writes `meta` as the whole new file.
[[nodiscard]] Result<void> create(const Path& dir, const QJsonObject& meta);
/// The stamp after transcript.json was written: "done" with the file, locale and engine.
void stampTranscribed(const Path& dir, const Transcript& transcript);
/// The stamp of a transcription that failed, with why.
void stampTranscriptFailed(const Path& dir, const QString& why);

/// The keys of a dictation's meta.json that its components write and read.
namespace Key {
inline constexpr QLatin1StringView title{"title"};
inline constexpr QLatin1StringView kind{"kind"};
inline constexpr QLatin1StringView held{"held"};
inline constexpr QLatin1StringView app{"app"};
inline constexpr QLatin1StringView startedAt{"startedAt"};
inline constexpr QLatin1StringView duration{"duration"};
inline constexpr QLatin1StringView endedAt{"endedAt"};
inline constexpr QLatin1StringView audioZeroHost{"audioZeroHost"};
inline constexpr QLatin1StringView audioFile{"audioFile"};
/// "removed" once the audio retention has taken the file away.
inline constexpr QLatin1StringView audio{"audio"};
inline constexpr QLatin1StringView capture{"capture"};
inline constexpr QLatin1StringView howToRead{"howToRead"};
inline constexpr QLatin1StringView hasMicrophone{"hasMicrophone"};
inline constexpr QLatin1StringView awaitingPick{"awaitingPick"};
/// The agent a capture was handed to.
inline constexpr QLatin1StringView target{"target"};
/// The command an agent runs to read the capture.
inline constexpr QLatin1StringView cli{"cli"};
/// "pending", "done", "failed" or "unsupported".
inline constexpr QLatin1StringView transcript{"transcript"};
inline constexpr QLatin1StringView transcriptError{"transcriptError"};
inline constexpr QLatin1StringView transcriptFile{"transcriptFile"};
inline constexpr QLatin1StringView transcriptLocale{"transcriptLocale"};
inline constexpr QLatin1StringView transcriptEngine{"transcriptEngine"};
inline constexpr QLatin1StringView recordingFailed{"recordingFailed"};
inline constexpr QLatin1StringView paused{"paused"};
inline constexpr QLatin1StringView session{"session"};
inline constexpr QLatin1StringView sessionReady{"sessionReady"};
/// The agent a spoken route sent the take to, and the words that named it.
inline constexpr QLatin1StringView voiceRoute{"voiceRoute"};
inline constexpr QLatin1StringView voiceRouteAgent{"agent"};
inline constexpr QLatin1StringView voiceRoutePhrase{"phrase"};
/// The app command spoken as the whole take, or "sendLast".
inline constexpr QLatin1StringView voiceCommand{"voiceCommand"};
inline constexpr QLatin1StringView voiceCancel{"voiceCancel"};
inline constexpr QLatin1StringView ink{"ink"};
/// The number of marks drawn during the take.
inline constexpr QLatin1StringView annotations{"annotations"};
} // namespace Key

/// The name of a take's final audio file.
inline constexpr const char* audioName = "audio.m4a";

/// How an agent reads a capture without marks, and with them.
[[nodiscard]] QString audioOnlyHowToRead();
[[nodiscard]] QString marksHowToRead();

/// The thirteen keys a dictation's meta.json opens with.
[[nodiscard]] QJsonObject opening(const QString& title, const QString& startedAt, const QString& app,
                                  const QString& cli);

/// The audio file a meta.json names when it is a plain ".m4a" name inside the folder; "audio.m4a" otherwise.
/// Other programs write meta.json, so "audioFile" is not trusted.
[[nodiscard]] QString audioFile(const QJsonObject& meta);

/// The stamp of a stretch whose audio file was not saved whole.
[[nodiscard]] QJsonObject audioFailed();

/// The stamps of a take whose recording holds no audio: nothing can be transcribed.
[[nodiscard]] QJsonObject recordingFailed();

/// The stamps that close a take once its session.json is written.
[[nodiscard]] QJsonObject sessionReady();

/// The stamps of a take with `count` marks, at least one: the capture is more than its audio.
[[nodiscard]] QJsonObject marks(int count);

} // namespace tolva::CaptureMeta
