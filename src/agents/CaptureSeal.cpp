/*
 * Signs small JSON marks in a capture's folder with HMAC-SHA256 and gives back their words only
 * when the digest still matches. The writing calls make the key if there is none; the reading
 * calls never make one, and report a missing key, an unreadable mark and a wrong digest alike as
 * nothing. Each digest covers the last component of the folder's path, so a capture keeps its
 * marks when its parent moves and loses them when it is renamed itself. Replacing the key voids
 * the marks made under the old one.
 */
#include "agents/CaptureSeal.h"

#include "base/Files.h"
#include "base/Json.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tolva::CaptureSeal {
namespace {

// Must stay a multiple of 4, because the key is filled as 32-bit words. In the file it takes 64
// hex digits and a line feed.
constexpr int keyBytes = 32;
/// A mark holds the words and the marks' texts of one take; a take's words stay far below this.
constexpr qint64 markLimit = Files::largeRecordLimit;

constexpr QLatin1StringView targetKey("target");
constexpr QLatin1StringView handedKey("handed");
constexpr QLatin1StringView macKey("mac");

std::optional<QByteArray> readKey()
{
    auto text = Files::read(keyFile(), 4096);
    if (!text)
        return std::nullopt;
    // fromHex skips characters that are not hex digits instead of failing, so the length check
    // below is what turns away a damaged file: 62 digits give 31 bytes and no key.
    const QByteArray key = QByteArray::fromHex(text->trimmed());
    if (key.size() != keyBytes)
        return std::nullopt;
    return key;
}

/// The key, made once: of two processes making it together, the second reads what the first wrote.
Result<QByteArray> keyMadeWhenMissing()
{
    if (auto key = readKey())
        return *key;
    if (auto made = Files::makeFolder(Paths::parent(keyFile()), Files::privateFolder); !made)
        return failure(made.error());
    QByteArray key(keyBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), keyBytes / 4);
    const QByteArray text = key.toHex() + '\n';
    // O_EXCL lets just one process create the file; the loser gets EEXIST and reads the winner's
    // key. A file that exists without a valid key is not replaced: the call fails.
    const int fd = ::open(QFile::encodeName(keyFile()).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, Files::privateFile);
    if (fd < 0) {
        if (errno == EEXIST)
            if (auto other = readKey())
                return *other;
        return failure(Error::system(errno ? errno : EINVAL, QStringLiteral("could not make ") + keyFile()));
    }
    // A short write counts as a failure and the file is removed, since a partial key left behind
    // would make each later O_EXCL open fail.
    const bool whole = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
    const bool closed = ::close(fd) == 0;
    if (!whole || !closed) {
        (void)Files::remove(keyFile());
        return failure(Error::system(EIO, QStringLiteral("could not write ") + keyFile()));
    }
    return key;
}

/// Each mark is made over its kind, the folder's name and its parts, every part prefixed by its length, so that
/// no mark of one kind passes for another and no two lists of parts give the same message.
QByteArray digest(const QByteArray& key, const char* kind, const Path& folder, std::initializer_list<QByteArray> parts)
{
    // With the folder "take1" and the target "a1", the message is the kind, a zero byte,
    // "5:take1", a zero byte, "2:a1", and then the words in the same form. Lengths count UTF-8
    // bytes, not characters.
    QByteArray message(kind);
    const auto add = [&message](const QByteArray& part) {
        message += '\0';
        message += QByteArray::number(part.size());
        message += ':';
        message += part;
    };
    add(Paths::lastComponent(folder).toUtf8());
    for (const QByteArray& part : parts)
        add(part);
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toHex();
}

// These strings are part of the signed message: changing one voids the marks of that kind already
// on disk.
constexpr const char* recordedKind = "tolva capture recorded 1";
constexpr const char* madeKind = "tolva capture made 1";
constexpr const char* sentKind = "tolva capture sent 2";

/// Compared in full whatever the first difference, so the time taken tells nothing about the digest.
bool sameDigest(const QByteArray& expected, const std::optional<QString>& given)
{
    if (!given)
        return false;
    const QByteArray bytes = given->toLatin1();
    if (bytes.size() != expected.size())
        return false;
    // Differing bits are gathered over the whole length, and the result stays 0 only if each pair
    // of bytes is equal.
    unsigned char differs = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        differs |= static_cast<unsigned char>(bytes[i] ^ expected[i]);
    return differs == 0;
}

Result<void> writeMark(const Path& folder, const char* file, const QJsonObject& mark)
{
    auto bytes = Json::write(mark, Json::Form::compact);
    if (!bytes)
        return failure(bytes.error());
    return Files::writeAtomically(Paths::join(folder, QLatin1String(file)), *bytes);
}

std::optional<QJsonObject> readMark(const Path& folder, const char* file)
{
    const auto bytes = Files::read(Paths::join(folder, QLatin1String(file)), markLimit);
    if (!bytes)
        return std::nullopt;
    auto mark = Json::parseObject(*bytes);
    if (!mark)
        return std::nullopt;
    return *mark;
}

/// The words of a mark, decoded from the very bytes the digest was checked over.
std::optional<HandedWords> handedIn(const QJsonObject& mark, const QByteArray& key, const char* kind,
                                    const Path& folder, const std::optional<QString>& target)
{
    const auto handed = Json::string(mark, handedKey);
    if (!handed)
        return std::nullopt;
    const QByteArray bytes = handed->toUtf8();
    // The parts must come in the order the writer signed them: target then words for write(),
    // words alone for keepMade(). The words are decoded only after the digest matches.
    const QByteArray expected =
        target ? digest(key, kind, folder, {target->toUtf8(), bytes}) : digest(key, kind, folder, {bytes});
    if (!sameDigest(expected, Json::string(mark, macKey)))
        return std::nullopt;
    return HandedWords::decode(bytes);
}

} // namespace

Path keyFile() { return Paths::join(Paths::configHome(), QStringLiteral("Tolva/agent-key")); }

Result<void> markRecorded(const Path& folder)
{
    auto key = keyMadeWhenMissing();
    if (!key)
        return failure(key.error());
    // No parts are signed here, so the mark vouches for the folder's name and not for what the
    // folder holds.
    return writeMark(folder, recordedFile, {{macKey, QString::fromLatin1(digest(*key, recordedKind, folder, {}))}});
}

bool wasRecorded(const Path& folder)
{
    const auto key = readKey();
    // The mark is looked for only when there is a key, so a mark that was found implies that the
    // key can be dereferenced.
    const auto mark = key ? readMark(folder, recordedFile) : std::nullopt;
    return mark && sameDigest(digest(*key, recordedKind, folder, {}), Json::string(*mark, macKey));
}

Result<void> keepMade(const Path& folder, const HandedWords& made)
{
    auto key = keyMadeWhenMissing();
    if (!key)
        return failure(key.error());
    const QByteArray bytes = made.encoded();
    // The encoded words are stored as one JSON string, not as a nested object, so reading the mark
    // gives back the same bytes that were signed.
    return writeMark(folder, madeFile,
                     {{handedKey, QString::fromUtf8(bytes)},
                      {macKey, QString::fromLatin1(digest(*key, madeKind, folder, {bytes}))}});
}

std::optional<HandedWords> made(const Path& folder)
{
    const auto key = readKey();
    const auto mark = key ? readMark(folder, madeFile) : std::nullopt;
    if (!mark)
        return std::nullopt;
    return handedIn(*mark, *key, madeKind, folder, std::nullopt);
}

Result<void> write(const Path& folder, const QString& target, const HandedWords& handed)
{
    auto key = keyMadeWhenMissing();
    if (!key)
        return failure(key.error());
    const QByteArray bytes = handed.encoded();
    // A folder has one mark of this kind: writing it for a second target replaces the first, and
    // handedTo() then finds nothing for the earlier target.
    return writeMark(folder, filename,
                     {{targetKey, target},
                      {handedKey, QString::fromUtf8(bytes)},
                      {macKey, QString::fromLatin1(digest(*key, sentKind, folder, {target.toUtf8(), bytes}))}});
}

std::optional<HandedWords> handedTo(const Path& folder, const QString& target)
{
    const auto key = readKey();
    const auto mark = key ? readMark(folder, filename) : std::nullopt;
    // A mark without a target compares unequal and is refused too. The target stands in plain text
    // but is also signed, so editing it in the file breaks the digest.
    if (!mark || Json::string(*mark, targetKey) != target)
        return std::nullopt;
    return handedIn(*mark, *key, sentKind, folder, target);
}

std::optional<HandedWords> marked(const Path& folder)
{
    const auto key = readKey();
    if (!key)
        return std::nullopt;
    // The sent mark is checked against the target it names itself. If it is missing, fails its
    // digest or does not decode, the words kept by keepMade() are used instead.
    if (const auto mark = readMark(folder, filename))
        if (const auto target = Json::string(*mark, targetKey))
            if (auto handed = handedIn(*mark, *key, sentKind, folder, target))
                return handed;
    return made(folder);
}

} // namespace tolva::CaptureSeal
