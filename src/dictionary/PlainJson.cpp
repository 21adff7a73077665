/*
 * Reads and writes the JSON files that people may open by hand, and guards their contents when
 * they cannot be read. Opening reports a missing file apart from an unreadable one, so that a
 * caller knows when to set the old file aside before writing a new one. The writing side first
 * undoes the slash escapes, then replaces the file in one step.
 */
#include "dictionary/PlainJson.h"

#include "base/Files.h"
#include "base/Json.h"

namespace tolva::PlainJson {

Result<QByteArray> encode(const QJsonObject& object)
{
    auto bytes = Json::write(object, Json::Form::pretty);
    if (!bytes)
        return failure(bytes.error());
    // The writer escapes every "/" as "\/" and never writes a bare "/", so each "\/" pair is exactly one
    // escaped slash, even right after an escaped backslash ("\\\/").
    QByteArray plain;
    plain.reserve(bytes->size());
    for (qsizetype i = 0; i < bytes->size(); ++i) {
        if (bytes->at(i) == '\\' && i + 1 < bytes->size() && bytes->at(i + 1) == '/') {
            plain += '/';
            ++i;
        } else if (bytes->at(i) == '\\' && i + 1 < bytes->size()) {
            // Any other escape is copied as a pair, so its second character cannot start a new
            // one: "\\\/" becomes "\\/".
            plain += bytes->at(i);
            plain += bytes->at(i + 1);
            ++i;
        } else {
            plain += bytes->at(i);
        }
    }
    return plain;
}

Result<void> write(const Path& path, const QJsonObject& object)
{
    auto bytes = encode(object);
    if (!bytes)
        return failure(bytes.error());
    return Files::writeAtomically(path, *bytes);
}

Opened open(const Path& path)
{
    auto bytes = Files::read(path);
    // A missing file is not unreadable; one that exists but cannot be read is.
    if (!bytes)
        return {std::nullopt, 0, Files::exists(path)};
    auto object = Json::parseObject(*bytes);
    if (!object)
        return {std::nullopt, 0, true};
    const auto version = Json::integer<int>(*object, QLatin1StringView("version"));
    if (!version)
        return {std::nullopt, 0, true};
    return {std::move(*object), *version, false};
}

Result<void> keepAsBad(const Path& path)
{
    if (!Files::exists(path))
        return {};
    const Path aside = path + QStringLiteral(".bad");
    (void)Files::remove(aside);
    return Files::move(path, aside, Files::Replace::yes);
}

std::optional<Path> FilePlace::override() const
{
    // The path is copied out under the lock, so a later setOverride cannot change what the caller
    // holds.
    std::lock_guard lock(m_mutex);
    return m_path;
}

void FilePlace::setOverride(std::optional<Path> path)
{
    std::lock_guard lock(m_mutex);
    m_path = std::move(path);
}

} // namespace tolva::PlainJson
