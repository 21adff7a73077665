#pragma once

#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>

namespace tolva::DictationMeta {

/// The keys of a dictation's meta.json that its components write and read.
namespace Key {
inline constexpr QLatin1StringView kind{"kind"};
inline constexpr QLatin1StringView held{"held"};
inline constexpr QLatin1StringView app{"app"};
inline constexpr QLatin1StringView startedAt{"startedAt"};
inline constexpr QLatin1StringView duration{"duration"};
inline constexpr QLatin1StringView audioZeroHost{"audioZeroHost"};
inline constexpr QLatin1StringView audioFile{"audioFile"};
/// "removed" once the audio retention has taken the file away.
inline constexpr QLatin1StringView audio{"audio"};
inline constexpr QLatin1StringView capture{"capture"};
inline constexpr QLatin1StringView howToRead{"howToRead"};
/// "pending", "done", "failed" or "unsupported".
inline constexpr QLatin1StringView transcript{"transcript"};
inline constexpr QLatin1StringView transcriptError{"transcriptError"};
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

/// The stamps of a take whose recording holds no audio: nothing can be transcribed.
[[nodiscard]] QJsonObject recordingFailed();

/// The stamps that close a take once its session.json is written.
[[nodiscard]] QJsonObject sessionReady();

/// The stamps of a take with `count` marks, at least one: the capture is more than its audio.
[[nodiscard]] QJsonObject marks(int count);

} // namespace tolva::DictationMeta
