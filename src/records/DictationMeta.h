#pragma once

#include <QJsonObject>
#include <QString>

namespace tolva::DictationMeta {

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

} // namespace tolva::DictationMeta
