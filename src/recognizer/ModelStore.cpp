#include "ModelStore.h"

#include "ModelBuilder.h"
#include "ModelDownload.h"
#include "SpeechModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cmath>

namespace tolva::recognizer {

namespace {

constexpr int formatVersion = 2; // 2: attention biases paired anew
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
QString check(const QString& folder)
{
    QString error;
    auto model = SpeechModel::load(folder, {}, &error);
    if (!model)
        return QStringLiteral("The prepared model does not load: ") + error;
    std::vector<float> noise(16000);
    std::uint32_t seed = 1;
    for (auto& s : noise) {
        seed = seed * 1664525u + 1013904223u;
        s = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 1e-4f;
    }
    const auto words = model->read(noise, {});
    if (words.size() > 2)
        return QStringLiteral("The prepared model hears words in silence; it was not built correctly.");
    return {};
}

} // namespace

ModelStore::ModelStore(QString folder)
    : m_folder(std::move(folder))
{
}

QString ModelStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tolva/Speech");
}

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
    QFile file(QDir(m_folder).filePath(QString::fromLatin1(manifestFile)));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const auto manifest = QJsonDocument::fromJson(file.readAll()).object();
    if (manifest.value(QLatin1String("format")).toInt() != formatVersion
        || manifest.value(QLatin1String("revision")).toString() != QLatin1String(revision))
        return false;
    for (const auto& name : preparedFiles())
        if (!QFileInfo(QDir(m_folder).filePath(name)).isFile())
            return false;
    return true;
}

QString ModelStore::build(const QString& weights, const QString& tokenizer, const QString& target,
                          const std::function<bool(double)>& progress)
{
    if (!QDir().mkpath(target))
        return QStringLiteral("Could not create the folder ") + target + QLatin1Char('.');
    const QString tokens = QDir(target).filePath(QStringLiteral("tokenizer.json"));
    if (QFileInfo(tokenizer).absoluteFilePath() != QFileInfo(tokens).absoluteFilePath()) {
        QFile::remove(tokens);
        if (!QFile::copy(tokenizer, tokens))
            return QStringLiteral("Could not copy the tokenizer into ") + target + QLatin1Char('.');
    }
    if (auto error = ModelBuilder::build(weights, target, progress); !error.isEmpty())
        return error;
    if (auto error = check(target); !error.isEmpty())
        return error;
    QSaveFile manifest(QDir(target).filePath(QString::fromLatin1(manifestFile)));
    if (!manifest.open(QIODevice::WriteOnly))
        return manifest.errorString();
    QJsonObject object{{QStringLiteral("format"), formatVersion},
                       {QStringLiteral("repository"), QString::fromLatin1(repository)},
                       {QStringLiteral("revision"), QString::fromLatin1(revision)},
                       {QStringLiteral("credit"), QStringLiteral("Parakeet TDT 0.6B v3 by NVIDIA, CC-BY-4.0")}};
    manifest.write(QJsonDocument(object).toJson());
    if (!manifest.commit())
        return manifest.errorString();
    return {};
}

QString ModelStore::prepare(const std::function<void(const SpeechModelProgress&)>& progress, const Cancellation& cancel) const
{
    if (ready())
        return {};
    // A link to another disk is followed: the working folder sits beside the real one, so that the
    // last move stays on one file system.
    const QFileInfo info(m_folder);
    const QString target = info.isSymLink() ? info.symLinkTarget() : m_folder;
    const QString staging = target + QStringLiteral(".partial");
    const QString download = QDir(staging).filePath(QStringLiteral("download"));
    if (!QDir().mkpath(download))
        return QStringLiteral("Could not create the folder ") + download + QLatin1Char('.');

    std::int64_t needed = preparedBytes;
    for (const auto& f : remoteFiles())
        needed += f.size - QFileInfo(QDir(download).filePath(f.name)).size();
    const QStorageInfo storage(staging);
    if (storage.isValid() && storage.bytesAvailable() < needed) {
        const auto gigabytes = [](std::int64_t b) { return QString::number(std::ceil(b / 1e8) / 10.0, 'f', 1); };
        return QStringLiteral("The speech model needs ") + gigabytes(needed) + QStringLiteral(" GB of free space; ")
            + gigabytes(storage.bytesAvailable()) + QStringLiteral(" GB are free.");
    }

    auto report = [&](SpeechModelState state, double fraction, std::int64_t done, std::int64_t total) {
        if (progress)
            progress({state, fraction, done, total});
        return !cancel.cancelled();
    };
    const QString base = endpoint() + QLatin1Char('/') + QLatin1String(repository) + QStringLiteral("/resolve/")
        + QLatin1String(revision);
    ModelDownload fetcher(base, download);
    auto error = fetcher.fetch(remoteFiles(), [&](std::int64_t done, std::int64_t total) {
        return report(SpeechModelState::Downloading, total > 0 ? double(done) / double(total) : 0.0, done, total);
    });
    if (!error.isEmpty())
        return error;

    error = build(QDir(download).filePath(QStringLiteral("model.safetensors")),
                  QDir(download).filePath(QStringLiteral("tokenizer.json")), staging,
                  [&](double f) { return report(SpeechModelState::Preparing, f, 0, 0); });
    if (!error.isEmpty())
        return error;
    QDir(download).removeRecursively();
    return install(staging);
}

QString ModelStore::install(const QString& staging) const
{
    const QFileInfo info(m_folder);
    const QString target = info.isSymLink() ? info.symLinkTarget() : m_folder;
    const QString old = target + QStringLiteral(".old");
    QDir(old).removeRecursively();
    if (QFileInfo::exists(target) && !QDir().rename(target, old))
        return QStringLiteral("Could not move the old model aside in ") + target + QLatin1Char('.');
    if (!QDir().rename(staging, target)) {
        QDir().rename(old, target);
        return QStringLiteral("Could not move the prepared model into ") + target + QLatin1Char('.');
    }
    QDir(old).removeRecursively();
    return {};
}

} // namespace tolva::recognizer
