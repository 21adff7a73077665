#include "ModelStore.h"

#include "ModelBuilder.h"
#include "ModelDownload.h"
#include "SpeechModel.h"

#include "base/Files.h"
#include "base/Log.h"
#include "base/Paths.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStorageInfo>

#include <cmath>

namespace tolva::recognizer {

namespace {

constexpr int formatVersion = 2;                    // 2: attention biases paired anew
constexpr std::int64_t preparedBytes = 700LL << 20; // the networks with their 8-bit weights, with room to spare

const std::vector<RemoteFile>& remoteFiles()
{
    static const std::vector<RemoteFile> files{
        {QStringLiteral("tokenizer.json"), 1159960, "bd321b096832a3f270bd3b2a88823957920f1a5c5ada71114a26ea729d0cbe91"},
        {QStringLiteral("model.safetensors"), 2508311120LL,
         "3a2026366188c8c68598edbbff92f8d11590a08e0ae2e6775544e7b07d6a5e11"},
    };
    return files;
}

QStringList preparedFiles()
{
    QStringList out{QStringLiteral("tokenizer.json")};
    for (const char* xml : {ModelBuilder::encoderFile, ModelBuilder::predictionFile, ModelBuilder::jointFile}) {
        QString name = QString::fromLatin1(xml);
        out << name;
        name.replace(QStringLiteral(".xml"), QStringLiteral(".bin"));
        out << name;
    }
    return out;
}

/// The model reads a second of faint noise without failing and finds no words in it.
Result<void> check(const QString& folder)
{
    auto model = SpeechModel::load(folder, {});
    if (!model)
        return failure(model.error());
    std::vector<float> noise(16000);
    std::uint32_t seed = 1;
    for (auto& s : noise) {
        seed = seed * 1664525u + 1013904223u;
        s = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 1e-4f;
    }
    const auto words = (*model)->read(noise, {});
    if (!words)
        return failure(words.error());
    if (words->size() > 2)
        return failure(Error::plain(
            QStringLiteral("The prepared speech model hears words in silence; it was not built correctly.")));
    return {};
}

Error folderError(const QString& what, const QString& folder)
{
    return Error::plain(what + QLatin1Char(' ') + folder + QLatin1Char('.'));
}

} // namespace

ModelStore::ModelStore(QString folder) : m_folder(std::move(folder)) {}

QString ModelStore::defaultFolder() { return Paths::join(Paths::dataFolder(), QStringLiteral("Speech")); }

QString ModelStore::endpoint()
{
    QString base = qEnvironmentVariable("HF_ENDPOINT");
    if (base.isEmpty())
        base = QStringLiteral("https://huggingface.co");
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

bool ModelStore::ready() const
{
    const auto bytes = Files::read(Paths::join(m_folder, QString::fromLatin1(manifestFile)));
    if (!bytes)
        return false;
    const auto manifest = QJsonDocument::fromJson(*bytes).object();
    if (manifest.value(QLatin1String("format")).toInt() != formatVersion ||
        manifest.value(QLatin1String("revision")).toString() != QLatin1String(revision))
        return false;
    for (const auto& name : preparedFiles())
        if (!Files::isFile(Paths::join(m_folder, name)))
            return false;
    return true;
}

void ModelStore::forget() const { (void)Files::remove(Paths::join(m_folder, QString::fromLatin1(manifestFile))); }

Result<void> ModelStore::build(const QString& weights, const QString& tokenizer, const QString& target,
                               const std::function<bool(double)>& progress)
{
    if (auto made = Files::makeFolder(target); !made)
        return made;
    const QString tokens = Paths::join(target, QStringLiteral("tokenizer.json"));
    if (QFileInfo(tokenizer).absoluteFilePath() != QFileInfo(tokens).absoluteFilePath()) {
        const auto bytes = Files::read(tokenizer);
        if (!bytes)
            return failure(bytes.error());
        if (auto written = Files::writeAtomically(tokens, *bytes); !written)
            return written;
    }
    if (auto built = ModelBuilder::build(weights, target, progress); !built)
        return built;
    if (auto checked = check(target); !checked)
        return checked;
    const QJsonObject manifest{{QStringLiteral("format"), formatVersion},
                               {QStringLiteral("repository"), QString::fromLatin1(repository)},
                               {QStringLiteral("revision"), QString::fromLatin1(revision)},
                               {QStringLiteral("credit"), QStringLiteral("Parakeet TDT 0.6B v3 by NVIDIA, CC-BY-4.0")}};
    return Files::writeAtomically(Paths::join(target, QString::fromLatin1(manifestFile)),
                                  QJsonDocument(manifest).toJson());
}

Result<void> ModelStore::prepare(const std::function<void(const SpeechModelProgress&)>& progress,
                                 const CancelToken& cancel) const
{
    if (ready())
        return {};
    // A link to another disk is followed: the working folder sits beside the real one, so that the
    // last move stays on one file system.
    const QFileInfo info(m_folder);
    const QString target = info.isSymLink() ? info.symLinkTarget() : m_folder;
    const QString staging = target + QStringLiteral(".partial");
    const QString download = Paths::join(staging, QStringLiteral("download"));
    if (auto made = Files::makeFolder(download); !made)
        return made;

    std::int64_t needed = preparedBytes;
    for (const auto& f : remoteFiles())
        needed += f.size - Files::size(Paths::join(download, f.name)).value_or(0);
    const QStorageInfo storage(staging);
    if (storage.isValid() && storage.bytesAvailable() < needed) {
        const auto gigabytes = [](std::int64_t b) {
            return QString::number(std::ceil(double(b) / 1e8) / 10.0, 'f', 1);
        };
        return failure(Error::plain(QStringLiteral("The speech model needs ") + gigabytes(needed) +
                                    QStringLiteral(" GB of free space; ") + gigabytes(storage.bytesAvailable()) +
                                    QStringLiteral(" GB are free.")));
    }

    auto report = [&](SpeechModelState state, double fraction, std::int64_t done, std::int64_t total) {
        if (progress)
            progress({state, fraction, done, total});
        return !cancel.isCancelled();
    };
    const QString base = endpoint() + QLatin1Char('/') + QLatin1String(repository) + QStringLiteral("/resolve/") +
                         QLatin1String(revision);
    Log::write(QStringLiteral("speech: fetching the model from ") + base);
    ModelDownload fetcher(base, download);
    auto fetched = fetcher.fetch(remoteFiles(), [&](std::int64_t done, std::int64_t total) {
        return report(SpeechModelState::downloading, total > 0 ? double(done) / double(total) : 0.0, done, total);
    });
    if (!fetched)
        return fetched;

    Log::write(QStringLiteral("speech: preparing the model"));
    auto built = build(Paths::join(download, QStringLiteral("model.safetensors")),
                       Paths::join(download, QStringLiteral("tokenizer.json")), staging,
                       [&](double f) { return report(SpeechModelState::preparing, f, 0, 0); });
    if (!built)
        return built;
    (void)Files::removeTree(download);
    auto installed = install(staging);
    if (installed)
        Log::write(QStringLiteral("speech: the model is ready in ") + target);
    return installed;
}

Result<void> ModelStore::install(const QString& staging) const
{
    const QFileInfo info(m_folder);
    const QString target = info.isSymLink() ? info.symLinkTarget() : m_folder;
    const QString old = target + QStringLiteral(".old");
    (void)Files::removeTree(old);
    if (Files::exists(target))
        if (auto moved = Files::move(target, old, Files::Replace::no); !moved)
            return failure(folderError(QStringLiteral("Could not move the old speech model aside in"), target));
    if (auto moved = Files::move(staging, target, Files::Replace::no); !moved) {
        (void)Files::move(old, target, Files::Replace::no);
        return failure(folderError(QStringLiteral("Could not move the prepared speech model into"), target));
    }
    (void)Files::removeTree(old);
    return {};
}

} // namespace tolva::recognizer
