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

constexpr int keyBytes = 32;

std::optional<QByteArray> readKey()
{
    auto text = Files::read(keyFile(), 4096);
    if (!text)
        return std::nullopt;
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
    const int fd = ::open(QFile::encodeName(keyFile()).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, Files::privateFile);
    if (fd < 0) {
        if (errno == EEXIST)
            if (auto other = readKey())
                return *other;
        return failure(Error::system(errno ? errno : EINVAL, QStringLiteral("could not make ") + keyFile()));
    }
    const bool whole = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
    const bool closed = ::close(fd) == 0;
    if (!whole || !closed) {
        (void)Files::remove(keyFile());
        return failure(Error::system(EIO, QStringLiteral("could not write ") + keyFile()));
    }
    return key;
}

QByteArray digest(const QByteArray& key, const Path& folder, const QString& target, const QString& text)
{
    QByteArray message("tolva capture sent 1");
    for (const QString& part : {Paths::lastComponent(folder), target, text}) {
        message += '\0';
        message += QByteArray::number(part.toUtf8().size());
        message += ':';
        message += part.toUtf8();
    }
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toHex();
}

} // namespace

Path keyFile() { return Paths::join(Paths::configHome(), QStringLiteral("Tolva/agent-key")); }

Result<void> write(const Path& folder, const QString& target, const QString& text)
{
    auto key = keyMadeWhenMissing();
    if (!key)
        return failure(key.error());
    const QJsonObject mark{{QStringLiteral("target"), target},
                           {QStringLiteral("mac"), QString::fromLatin1(digest(*key, folder, target, text))}};
    auto bytes = Json::write(mark, Json::Form::compact);
    if (!bytes)
        return failure(bytes.error());
    return Files::writeAtomically(Paths::join(folder, QLatin1String(filename)), *bytes);
}

bool holds(const Path& folder, const QString& target, const QString& text)
{
    const auto key = readKey();
    if (!key)
        return false;
    const auto mark = Json::readObject(Paths::join(folder, QLatin1String(filename)));
    if (!mark || Json::string(*mark, QLatin1String("target")) != target)
        return false;
    const auto mac = Json::string(*mark, QLatin1String("mac"));
    if (!mac)
        return false;
    // Compared in full whatever the first difference, so the time taken tells nothing about the digest.
    const QByteArray expected = digest(*key, folder, target, text);
    const QByteArray given = mac->toLatin1();
    if (given.size() != expected.size())
        return false;
    unsigned char differs = 0;
    for (qsizetype i = 0; i < given.size(); ++i)
        differs |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return differs == 0;
}

} // namespace tolva::CaptureSeal
