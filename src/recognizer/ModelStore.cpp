/*
 * Keeps a folder with a speech model that is ready to load: it fetches the published files, has
 * the networks built from them, tries the result and installs it, or brings an older folder up to
 * date. The manifest's format, revision and two flags, together with the presence of the files,
 * tell whether a folder is ready, can be repaired or must be made anew. For that reason the
 * manifest is written after the files it speaks for. prepare is the way through all of this:
 * repair first, then download and build in a folder beside the target, which install swaps in
 * whole.
 */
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
#include <QRegularExpression>
#include <QStorageInfo>
#include <QXmlStreamReader>

#include <openvino/openvino.hpp>

#include <cmath>
#include <map>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolva::recognizer {

namespace {

// 2: the attention biases the other way round; 3: as the checkpoint was trained (a 2 is repaired in place).
constexpr int formatVersion = 3;
constexpr int swappedBiasesVersion = 2;
// A model whose encoder has its narrow matrices widened, and the products of one input joined, says so. It reads
// as it did, and so remains a model of format 3 for a program that knows of neither; one without is brought up to
// date in place.
constexpr const char* widenedKey = "widenedMatrices";
constexpr const char* joinedKey = "joinedProjections";
// pairAttentionBiases refuses an encoder in which it finds any other number of attentions.
constexpr int attentionLayers = 24;
// 700 Mi, that is 734,003,200 bytes, which prepare adds to what is still to be downloaded.
constexpr std::int64_t preparedBytes = 700LL << 20; // the networks with their 8-bit weights, with room to spare

// The sizes and digests belong to the revision that prepare puts into the address, so the two have
// to change together.
const std::vector<RemoteFile>& remoteFiles()
{
    static const std::vector<RemoteFile> files{
        {QStringLiteral("tokenizer.json"), 1159960, "bd321b096832a3f270bd3b2a88823957920f1a5c5ada71114a26ea729d0cbe91"},
        {QStringLiteral("model.safetensors"), 2508311120LL,
         "3a2026366188c8c68598edbbff92f8d11590a08e0ae2e6775544e7b07d6a5e11"},
    };
    return files;
}

// The names that must be present for a folder to count as prepared, and that replaceEncoder
// carries over. Each network has two files: encoder.xml brings encoder.bin with it.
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
        // Unsigned arithmetic wraps at 32 bits, and the fixed seed gives the same noise on every
        // run.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits give a fraction from 0 to just under 1, which is centred and scaled to
        // at most 0.00005 either way. The first seed becomes 1015568748, its top bits 3967065, the
        // fraction about 0.236 and the sample about -0.000026.
        s = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 1e-4f;
    }
    const auto words = (*model)->read(noise, {});
    if (!words)
        return failure(words.error());
    // One or two words are let pass; from three on the networks are taken to be wrong.
    if (words->size() > 2)
        return failure(Error::plain(
            QStringLiteral("The prepared speech model hears words in silence; it was not built correctly.")));
    return {};
}

// A missing or unreadable manifest, or one that is not a JSON object, gives an empty object. Its
// format then reads as 0, its revision as empty and its flags as false, so callers need no error
// path.
QJsonObject manifestOf(const QString& folder)
{
    const auto bytes = Files::read(Paths::join(folder, QString::fromLatin1(ModelStore::manifestFile)));
    return bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
}

/// Whether the folder's manifest names this revision in `format`, and every prepared file is there.
bool preparedAs(const QString& folder, int format)
{
    const auto manifest = manifestOf(folder);
    if (manifest.value(QLatin1String("format")).toInt() != format ||
        manifest.value(QLatin1String("revision")).toString() != QLatin1String(ModelStore::revision))
        return false;
    for (const auto& name : preparedFiles())
        if (!Files::isFile(Paths::join(folder, name)))
            return false;
    return true;
}

QByteArray manifestBytes()
{
    const QJsonObject manifest{{QStringLiteral("format"), formatVersion},
                               {QString::fromLatin1(widenedKey), true},
                               {QString::fromLatin1(joinedKey), true},
                               {QStringLiteral("repository"), QString::fromLatin1(ModelStore::repository)},
                               {QStringLiteral("revision"), QString::fromLatin1(ModelStore::revision)},
                               {QStringLiteral("credit"), QStringLiteral("Parakeet TDT 0.6B v3 by NVIDIA, CC-BY-4.0")}};
    return QJsonDocument(manifest).toJson();
}

/// The permission bits of `path`, or `fallback` when it is not there: a file written in the place of another, or
/// a folder made in its stead, is as open as the one it replaces.
int modeOf(const QString& path, int fallback)
{
    // The mask drops the file type from st_mode and keeps the permissions with the setuid, setgid
    // and sticky bits. stat follows links, so the mode is that of the file a link leads to.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : fallback;
}

Result<void> writeLike(const QString& path, const QByteArray& bytes)
{
    return Files::writeAtomically(path, bytes, modeOf(path, Files::privateFile));
}

Error folderError(const QString& what, const QString& folder)
{
    return Error::plain(what + QLatin1Char(' ') + folder + QLatin1Char('.'));
}

} // namespace

ModelStore::ModelStore(QString folder) : m_folder(std::move(folder)) {}

QString ModelStore::defaultFolder() { return Paths::join(Paths::dataFolder(), QStringLiteral("Speech")); }

// The base address without trailing slashes, since prepare adds its own. HF_ENDPOINT takes the
// place of the default when it is set and not empty.
QString ModelStore::endpoint()
{
    QString base = qEnvironmentVariable("HF_ENDPOINT");
    if (base.isEmpty())
        base = QStringLiteral("https://huggingface.co");
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// Both flags are needed besides the format: a folder of format 3 without one of them still loads,
// but is sent through repair.
bool ModelStore::ready() const
{
    const auto manifest = manifestOf(m_folder);
    return preparedAs(m_folder, formatVersion) && manifest.value(QLatin1String(widenedKey)).toBool() &&
           manifest.value(QLatin1String(joinedKey)).toBool();
}

// True for format 2, whatever its flags say, and for format 3 lacking a flag. Any other format,
// another revision or a missing file is beyond repair, and prepare builds the model again.
bool ModelStore::repairable() const
{
    return preparedAs(m_folder, swappedBiasesVersion) || (preparedAs(m_folder, formatVersion) && !ready());
}

// Works in up to two steps: the biases of a format 2 encoder are put right in its XML, then the
// matrices are joined and widened in memory. The manifest keeps its old format until the end, so a
// run that stops between the steps is repeated in full, and the first step then finds its own
// names and changes nothing.
Result<void> ModelStore::repair() const
{
    if (!repairable())
        return {};
    const QString encoder = Paths::join(m_folder, QString::fromLatin1(ModelBuilder::encoderFile));
    if (preparedAs(m_folder, swappedBiasesVersion)) {
        // Only the encoder's description changes here, which constants its attention adds where.
        const auto xml = Files::read(encoder);
        if (!xml)
            return failure(xml.error());
        const auto paired = pairAttentionBiases(*xml);
        if (!paired)
            return failure(paired.error());
        if (*paired != *xml)
            if (auto written = writeLike(encoder, *paired); !written)
                return written;
    }
    // Joining and widening matrices rewrites the encoder's weights too, and its two files must never be seen apart:
    // the model is put together beside the folder and moved into its place whole, so that a repair cut short leaves
    // the model as it was.
    std::shared_ptr<ov::Model> network;
    int changed = 0;
    try {
        // Read after the XML was rewritten, so the network already has its biases the right way
        // round when it is saved again.
        network = ov::Core().read_model(QFile::encodeName(encoder).toStdString());
        // Joining goes first because it creates new matrices, and those it makes with their rows
        // of zeros already; widening then deals with the ones that were left alone.
        changed = ModelBuilder::joinProjections(*network);
        changed += ModelBuilder::widenNarrowMatrices(*network);
    } catch (const std::exception& e) {
        // OpenVINO reports failure by throwing, and callers here expect a Result.
        return failure(Error::plain(QStringLiteral("The speech model's encoder cannot be repaired: ") +
                                    QString::fromUtf8(e.what())));
    }
    // With no matrix changed, the encoder's files are right as they stand and the costly rewrite
    // is spared.
    if (changed == 0) {
        // Then the manifest, which a reader checks first, says that the model is up to date.
        if (auto written = writeLike(Paths::join(m_folder, QString::fromLatin1(manifestFile)), manifestBytes());
            !written)
            return written;
    } else if (auto replaced = replaceEncoder(*network); !replaced) {
        return replaced;
    }
    // The network has to be released before the trim, or its memory would still be in use and
    // could not go back to the system.
    network.reset();
    malloc_trim(0); // the new copies of the matrices, written and dropped
    Log::write(QStringLiteral("speech: the model in ") + m_folder + QStringLiteral(" was brought up to date in place"));
    return {};
}

// Builds a complete folder beside the real one, with the new encoder, the other files linked in
// and a fresh manifest, and lets install swap it in. The network must be owned by a shared_ptr, as
// repair's is, because saving asks it for one.
Result<void> ModelStore::replaceEncoder(const ov::Model& network) const
{
    const QFileInfo info(m_folder);
    // A linked folder is resolved first, so that the new folder lands beside the real one and the
    // link itself stays in place.
    const QString target = info.isSymLink() ? info.symLinkTarget() : m_folder;
    const QString staging = target + QStringLiteral(".repairing");
    (void)Files::removeTree(staging);
    // The folder takes over the old one's permission bits, since it will stand in its place.
    if (auto made = Files::makeFolder(staging, modeOf(target, Files::privateFolder)); !made)
        return made;
    QString encoderWeights = QString::fromLatin1(ModelBuilder::encoderFile);
    encoderWeights.replace(QStringLiteral(".xml"), QStringLiteral(".bin"));
    for (const QString& name : preparedFiles()) {
        if (name == QLatin1String(ModelBuilder::encoderFile) || name == encoderWeights)
            continue;
        // The files that stay as they are are linked, not copied.
        const QByteArray from = QFile::encodeName(QFileInfo(Paths::join(target, name)).canonicalFilePath());
        const QByteArray to = QFile::encodeName(Paths::join(staging, name));
        // A hard link costs no space and survives the removal of the old folder, because the data
        // lives as long as one name for it does. Where linking fails, as it does between file
        // systems, the file is copied.
        if (::link(from.constData(), to.constData()) != 0 &&
            !QFile::copy(QFile::decodeName(from), QFile::decodeName(to)))
            return failure(folderError(QStringLiteral("Could not repair the speech model in"), target));
    }
    try {
        // The last argument turns off the compression to 16-bit floats that save_model does by
        // default. The float constants stay f32, the one element type pairAttentionBiases looks
        // at.
        ov::save_model(
            network.shared_from_this(),
            QFile::encodeName(Paths::join(staging, QString::fromLatin1(ModelBuilder::encoderFile))).toStdString(),
            false);
        for (const QString& name : {QString::fromLatin1(ModelBuilder::encoderFile), encoderWeights}) {
            const QString path = Paths::join(staging, name);
            // save_model creates its files with the process's default mode, so the old files'
            // modes are set afterwards.
            if (::chmod(QFile::encodeName(path).constData(),
                        static_cast<mode_t>(modeOf(Paths::join(target, name), Files::privateFile))) != 0)
                throw std::runtime_error("cannot set the mode of " + name.toStdString());
        }
    } catch (const std::exception& e) {
        (void)Files::removeTree(staging);
        return failure(Error::plain(QStringLiteral("The speech model's encoder could not be written: ") +
                                    QString::fromUtf8(e.what())));
    }
    // The manifest comes last, when the files it describes are in place.
    if (auto written =
            Files::writeAtomically(Paths::join(staging, QString::fromLatin1(manifestFile)), manifestBytes(),
                                   modeOf(Paths::join(target, QString::fromLatin1(manifestFile)), Files::privateFile));
        !written)
        return written;
    return install(staging);
}

// Finds the two bias constants of each attention by the shape of the graph, not by name, and swaps
// the data they point to by exchanging their offsets in the XML. The weights file is not touched.
// Returns the text unchanged when the constants carry their names already, and fails when the
// graph is not the expected one, so a model it does not understand is never half rewritten.
Result<QByteArray> ModelStore::pairAttentionBiases(const QByteArray& xml)
{
    auto invalid = [](const QString& why) {
        return failure(Error::plain(QStringLiteral("The speech model's encoder cannot be repaired: ") + why));
    };
    struct Layer {
        QString type, name;
        QString shape, offset, size;
        // The layer's place in the file. The map below is sorted by id as text, where 10 comes
        // before 2, so its own order says nothing about the network's.
        qint64 order = 0;
    };
    std::map<QString, Layer> layers;
    std::map<QString, std::vector<std::pair<int, QString>>> consumers; // layer → (its input port, the consumer)
    std::map<QString, std::map<int, QString>> inputs;                  // layer → its input port → the producer
    QXmlStreamReader reader(xml);
    QString current;
    qint64 order = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = reader.attributes();
        if (reader.name() == QLatin1String("layer")) {
            current = a.value(QLatin1String("id")).toString();
            layers[current] = {a.value(QLatin1String("type")).toString(),
                               a.value(QLatin1String("name")).toString(),
                               {},
                               {},
                               {},
                               order++};
        } else if (reader.name() == QLatin1String("data") && !current.isEmpty() &&
                   layers[current].type == QLatin1String("Const") &&
                   a.value(QLatin1String("element_type")) == QLatin1String("f32")) {
            auto& l = layers[current];
            // Spaces go, so that 1, 8, 128 and 1,8,128 compare equal later.
            l.shape = a.value(QLatin1String("shape")).toString().remove(QLatin1Char(' '));
            l.offset = a.value(QLatin1String("offset")).toString();
            l.size = a.value(QLatin1String("size")).toString();
        } else if (reader.name() == QLatin1String("edge")) {
            const QString from = a.value(QLatin1String("from-layer")).toString();
            const QString to = a.value(QLatin1String("to-layer")).toString();
            const int port = a.value(QLatin1String("to-port")).toInt();
            consumers[from].emplace_back(port, to);
            inputs[to][port] = from;
        } else if (reader.name() == QLatin1String("edges")) {
            // The layers end where the edges begin; from here no data element may be credited to
            // the last layer.
            current.clear();
        }
    }
    if (reader.hasError())
        return invalid(reader.errorString());

    // The one consumer of a layer's output, or an empty string for none or several. An empty id
    // has no consumers and no type, so the chain of calls below needs no check between its steps.
    auto only = [&](const QString& id) -> QString {
        const auto it = consumers.find(id);
        return it != consumers.end() && it->second.size() == 1 ? it->second.front().second : QString();
    };
    auto typeOf = [&](const QString& id) { return layers.count(id) ? layers[id].type : QString(); };
    // Each attention adds a constant [1, 8, 128] to its query twice, and the sum goes through a transpose into
    // a matrix product: against the keys for content, against the positions (then gathered by distance) for
    // position.
    struct Pair {
        QString content, position;
    };
    std::map<QString, Pair> byQuery;
    bool named = false;
    for (const auto& [id, layer] : layers) {
        if (layer.type != QLatin1String("Const") || layer.shape != QLatin1String("1,8,128"))
            continue;
        const QString add = only(id);
        const QString turned = only(add);
        const QString product = only(turned);
        if (typeOf(add) != QLatin1String("Add") || typeOf(turned) != QLatin1String("Transpose") ||
            typeOf(product) != QLatin1String("MatMul"))
            continue;
        QString query;
        // The addition's other input is the query, which both biases of one attention share; it
        // serves as the key that brings them together.
        for (const auto& [port, from] : inputs[add])
            if (from != id)
                query = from;
        bool position = false;
        // Only the product against the positions is gathered by distance afterwards, so a
        // GatherElements behind it marks the position bias.
        for (const auto& [port, to] : consumers[product])
            position = position || typeOf(to) == QLatin1String("GatherElements");
        (position ? byQuery[query].position : byQuery[query].content) = id;
        named = named || layer.name.endsWith(QLatin1String(".bias_u")) || layer.name.endsWith(QLatin1String(".bias_v"));
    }
    if (static_cast<int>(byQuery.size()) != attentionLayers)
        return invalid(QStringLiteral("%1 attention layers found").arg(byQuery.size()));
    std::vector<Pair> pairs;
    for (const auto& [query, pair] : byQuery) {
        // The sizes must agree because only the offsets are exchanged, while each size attribute
        // stays where it is.
        if (pair.content.isEmpty() || pair.position.isEmpty() ||
            layers[pair.content].size != layers[pair.position].size)
            return invalid(QStringLiteral("an attention layer without its two biases"));
        pairs.push_back(pair);
    }
    // Named constants come from a build that pairs them as trained, or from an earlier repair.
    if (named)
        return xml;
    // The order in the file gives the layer numbers for the names: the first pair becomes
    // encoder.layers.0, the last encoder.layers.23.
    std::sort(pairs.begin(), pairs.end(),
              [&](const Pair& a, const Pair& b) { return layers[a.content].order < layers[b.content].order; });

    QString text = QString::fromUtf8(xml);
    static const QRegularExpression nameAttribute(QStringLiteral("\\bname=\"[^\"]*\""));
    static const QRegularExpression offsetAttribute(QStringLiteral("\\boffset=\"[^\"]*\""));
    // Replaces name and offset inside one layer element of the text, and returns false when the
    // element or either attribute is not found in the expected order.
    auto rewrite = [&](const QString& id, const QString& name, const QString& offset) {
        // The closing quote belongs to the search, or id 1 would also match id 12.
        const QString open = QStringLiteral("<layer id=\"") + id + QLatin1Char('"');
        const auto from = text.indexOf(open);
        const auto to = from < 0 ? -1 : text.indexOf(QLatin1String("</layer>"), from);
        if (to < 0)
            return false;
        QString element = text.mid(from, to - from);
        const auto n = nameAttribute.match(element), o = offsetAttribute.match(element);
        if (!n.hasMatch() || !o.hasMatch() || o.capturedStart() < n.capturedStart())
            return false;
        // The later attribute is replaced first: a new offset of another length would not move the
        // name before it, whereas the reverse would make the captured position of the offset
        // wrong.
        element.replace(o.capturedStart(), o.capturedLength(), QStringLiteral("offset=\"") + offset + QLatin1Char('"'));
        element.replace(n.capturedStart(), n.capturedLength(), QStringLiteral("name=\"") + name + QLatin1Char('"'));
        text.replace(from, to - from, element);
        return true;
    };
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const QString p = QStringLiteral("encoder.layers.%1.self_attn.").arg(i);
        // Both offsets come from the parsed layers and not from the text, so the first rewrite
        // can't disturb the second. With content at 1000 and position at 5096, which is 4096 bytes
        // of f32 further on, content becomes bias_u at 5096 and position bias_v at 1000.
        const QString contentData = layers[pairs[i].content].offset, positionData = layers[pairs[i].position].offset;
        // Built the other way round, the constant added for content holds `bias_v`, the one for position `bias_u`.
        if (!rewrite(pairs[i].content, p + QStringLiteral("bias_u"), positionData) ||
            !rewrite(pairs[i].position, p + QStringLiteral("bias_v"), contentData))
            return invalid(QStringLiteral("a constant's description is not as expected"));
    }
    return text.toUtf8();
}

// Without a manifest the folder is neither ready nor repairable, so the next prepare makes the
// model anew although the other files are still there.
void ModelStore::forget() const { (void)Files::remove(Paths::join(m_folder, QString::fromLatin1(manifestFile))); }

// Makes a complete model in target from files already on disk. The manifest is written only once
// the networks have been built and have passed the trial reading, so a failure at any step leaves
// nothing that ready would accept in a fresh folder.
Result<void> ModelStore::build(const QString& weights, const QString& tokenizer, const QString& target,
                               const std::function<bool(double)>& progress)
{
    if (auto made = Files::makeFolder(target); !made)
        return made;
    const QString tokens = Paths::join(target, QStringLiteral("tokenizer.json"));
    // A tokenizer that already lies in the target is not read and written over itself.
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
    return Files::writeAtomically(Paths::join(target, QString::fromLatin1(manifestFile)), manifestBytes());
}

Result<void> ModelStore::prepare(const std::function<void(const SpeechModelProgress&)>& progress,
                                 const CancelToken& cancel) const
{
    // A model prepared by an earlier version is mended where that needs no download; one that cannot be is
    // made anew.
    if (repairable())
        if (auto repaired = repair(); !repaired)
            Log::write(QStringLiteral("speech: the model could not be repaired in place: ") + repaired.error().message);
    // Reached with true either because nothing was to be done or because the repair succeeded. A
    // failed repair was only logged, and the work goes on with a full build.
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
    // What an earlier try left is subtracted. With nothing there the sum is 734,003,200 +
    // 1,159,960 + 2,508,311,120 = 3,243,474,280 bytes.
    for (const auto& f : remoteFiles())
        needed += f.size - Files::size(Paths::join(download, f.name)).value_or(0);
    // Asked after the folder was made, since a path that does not exist has no storage to report
    // on.
    const QStorageInfo storage(staging);
    if (storage.isValid() && storage.bytesAvailable() < needed) {
        const auto gigabytes = [](std::int64_t b) {
            // Rounds up to a tenth of a gigabyte: 3,243,474,280 bytes are 32.4 tenths, so 33,
            // shown as 3.3.
            return QString::number(std::ceil(double(b) / 1e8) / 10.0, 'f', 1);
        };
        return failure(Error::plain(QStringLiteral("The speech model needs ") + gigabytes(needed) +
                                    QStringLiteral(" GB of free space; ") + gigabytes(storage.bytesAvailable()) +
                                    QStringLiteral(" GB are free.")));
    }

    // Passes the state on and turns the token into the false that stops both the download and the
    // build; cancelling works even without a progress callback.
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
    // After a failed or cancelled build the download stays with its stamps, so the next call can
    // build without fetching again.
    if (!built)
        return built;
    (void)Files::removeTree(download);
    // The downloaded weights are gone by now, so they neither take up space nor move into the
    // model's folder.
    auto installed = install(staging);
    if (installed)
        Log::write(QStringLiteral("speech: the model is ready in ") + target);
    return installed;
}

// Swaps a finished folder in by two moves: the present model goes aside, then the new one takes
// its name. Staging has to be a sibling of the resolved target, as both callers make it, so that
// the moves stay on one file system.
Result<void> ModelStore::install(const QString& staging) const
{
    const QFileInfo info(m_folder);
    const QString target = info.isSymLink() ? info.symLinkTarget() : m_folder;
    const QString old = target + QStringLiteral(".old");
    (void)Files::removeTree(old);
    // On a first installation there is nothing to move aside.
    if (Files::exists(target))
        if (auto moved = Files::move(target, old, Files::Replace::no); !moved)
            return failure(folderError(QStringLiteral("Could not move the old speech model aside in"), target));
    // If the second move fails, the old model is put back under its name before the error is
    // returned.
    if (auto moved = Files::move(staging, target, Files::Replace::no); !moved) {
        (void)Files::move(old, target, Files::Replace::no);
        return failure(folderError(QStringLiteral("Could not move the prepared speech model into"), target));
    }
    (void)Files::removeTree(old);
    return {};
}

} // namespace tolva::recognizer
