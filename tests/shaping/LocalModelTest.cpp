/*
 * Tests the local model store against loopback servers and a temporary folder: manifests are
 * checked and decoded, files are downloaded, verified and installed, and an installed version
 * gives way to another. The fixture can lay out a finished install of version 2 and serve version
 * 3, so an update runs over real HTTP and real files. Downloads and checks go on in the
 * background, so a test starts one, waits with waitUntil for a state or a log line, and only then
 * looks at the folder, the setting and the log. The servers have to live until that wait is over.
 */
#include "shaping/LocalModel.h"
#include "LoopbackServer.h"
#include "ShapingFixture.h"
#include "base/Files.h"

#include <QCryptographicHash>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolva;
using namespace tolva::test;
using Manifest = LocalModel::Manifest;

namespace {

// The SHA-256 of `bytes` as 64 lower-case hex digits, the form the manifests here carry.
QString digest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The default version 3 differs from the 2 that installOld leaves, so such a manifest counts as an
// update and lands in the folder lumo-1-mini-3.
Manifest manifestOf(std::vector<LocalModel::File> files, const QString& version = QStringLiteral("3"))
{
    return Manifest{QStringLiteral("lumo-1-mini"), version, std::move(files)};
}

// Size and digest are both taken from `bytes`, so a server that sends the same bytes passes
// verification and one that sends others does not.
LocalModel::File fileOf(const QString& path, const QString& url, const QByteArray& bytes)
{
    return {path, url, bytes.size(), digest(bytes)};
}

// Each case pairs a manifest with what problem() must say of it, or nothing when it is acceptable.
// Path and version end up in file names below the models folder, which is why their form matters.
TEST(LocalModelManifestTest, RefusesWhatCouldLeaveTheModelFolderOrCannotBeCounted)
{
    const QString sha(64, u'a');
    const QString https = QStringLiteral("https://models.example.org/f");
    struct Case {
        Manifest manifest;
        std::optional<QString> problem;
    };
    // Builds a manifest with one file. An empty url or hash stands for the good default, so a case
    // names only what it changes.
    auto one = [&](const QString& path, const QString& url = {}, qint64 bytes = 1, const QString& hash = {}) {
        return manifestOf({{path, url.isEmpty() ? https : url, bytes, hash.isEmpty() ? sha : hash}});
    };
    // Several cases pin an edge or an order. With an empty version and no files, the version is
    // reported first. The name manifest.json is refused only at the top of the folder, where the
    // store keeps its own. A.bin and a.BIN clash because case does not tell paths apart. Plain
    // http passes for localhost and [::1] but not for another host. A size of 0 is fine and -1 is
    // not, and the largest qint64 plus 1 cannot be summed. A digest needs 64 hex digits, in either
    // case.
    const std::vector<Case> cases = {
        {one(QStringLiteral("model.gguf")), std::nullopt},
        {manifestOf({{QStringLiteral("a"), https, 1, sha}}, QStringLiteral("3.1")), std::nullopt},
        {manifestOf({{QStringLiteral("a"), https, 1, sha}}, QStringLiteral(".3")),
         QStringLiteral("bad name or version")},
        {manifestOf({{QStringLiteral("a"), https, 1, sha}}, QStringLiteral("3 1")),
         QStringLiteral("bad name or version")},
        {manifestOf({}), QStringLiteral("no files")},
        {manifestOf({}, QStringLiteral("")), QStringLiteral("bad name or version")},
        {one(QStringLiteral("/etc/passwd")), QStringLiteral("bad path")},
        {one(QStringLiteral("../../.bashrc")), QStringLiteral("bad path")},
        {one(QStringLiteral("a/./b")), QStringLiteral("bad path")},
        {one(QStringLiteral("a//b")), QStringLiteral("bad path")},
        {one(QStringLiteral("a/")), QStringLiteral("bad path")},
        {one(QStringLiteral("manifest.json")), QStringLiteral("bad path")},
        {one(QStringLiteral("sub/manifest.json")), std::nullopt},
        {one(QString::fromUtf16(u"a\0b", 3)), QStringLiteral("bad path")},
        {manifestOf({{QStringLiteral("A.bin"), https, 1, sha}, {QStringLiteral("a.BIN"), https, 1, sha}}),
         QStringLiteral("bad path")},
        {one(QStringLiteral("a"), QStringLiteral("http://localhost:8080/f")), std::nullopt},
        {one(QStringLiteral("a"), QStringLiteral("http://[::1]/f")), std::nullopt},
        {one(QStringLiteral("a"), QStringLiteral("http://models.example.org/f")), QStringLiteral("bad url")},
        {one(QStringLiteral("a"), QStringLiteral("ftp://models.example.org/f")), QStringLiteral("bad url")},
        {one(QStringLiteral("a"), QStringLiteral("https://models.example.org/f"), 0), std::nullopt},
        {one(QStringLiteral("a"), https, -1), QStringLiteral("bad file")},
        {one(QStringLiteral("a"), https, 1, QString(63, u'a')), QStringLiteral("bad file")},
        {one(QStringLiteral("a"), https, 1, QString(64, u'g')), QStringLiteral("bad file")},
        {one(QStringLiteral("a"), https, 1, QString(64, u'A')), std::nullopt},
        {manifestOf({{QStringLiteral("a"), https, std::numeric_limits<qint64>::max(), sha},
                     {QStringLiteral("b"), https, 1, sha}}),
         QStringLiteral("bad file")},
    };
    // A manifest without files has no path to show on a mismatch, so an empty text takes its
    // place.
    for (const auto& c : cases)
        EXPECT_EQ(c.manifest.problem(), c.problem)
            << (c.manifest.files.empty() ? "" : c.manifest.files[0].path.toStdString());
}

// A manifest must come through encode and decode unchanged, and one with a field missing or of the
// wrong type gives nothing at all, not a partly filled result.
TEST(LocalModelManifestTest, ReadsOnlyWholeManifestsAndWritesSizes)
{
    const Manifest manifest = manifestOf({fileOf(QStringLiteral("m.gguf"), QStringLiteral("https://x.org/m"), "abc")});
    EXPECT_EQ(Manifest::decode(manifest.encode()), manifest);
    // The size is the string "1" here, and it is not converted to a number.
    EXPECT_EQ(
        Manifest::decode(R"({"name":"a","version":"1","files":[{"path":"p","url":"u","bytes":"1","sha256":"s"}]})"),
        std::nullopt);
    EXPECT_EQ(Manifest::decode(R"({"name":"a","files":[]})"), std::nullopt);
    // Megabytes round to the nearest, yet 0 shows as 1 MB: 1,499,999 goes down to 1 and 1,500,000
    // up to 2. Gigabytes start at 1,000,000,000 bytes, so 999,500,000 still reads 1000 MB. They
    // carry one decimal, 1.25 becoming 1.3, and a zero decimal is dropped, as when 1.95 rounds to
    // 2.
    EXPECT_EQ(LocalModel::sizeText(0), QStringLiteral("1 MB"));
    EXPECT_EQ(LocalModel::sizeText(1'499'999), QStringLiteral("1 MB"));
    EXPECT_EQ(LocalModel::sizeText(1'500'000), QStringLiteral("2 MB"));
    EXPECT_EQ(LocalModel::sizeText(999'500'000), QStringLiteral("1000 MB"));
    EXPECT_EQ(LocalModel::sizeText(1'000'000'000), QStringLiteral("1 GB"));
    EXPECT_EQ(LocalModel::sizeText(1'250'000'000), QStringLiteral("1.3 GB"));
    EXPECT_EQ(LocalModel::sizeText(1'950'000'000), QStringLiteral("2 GB"));
}

// Gives each test a models folder inside the fixture's temporary directory, with helpers to fill
// it, to serve downloads and to look for leftovers.
class LocalModelTest : public ShapingFixture {
protected:
    Path root() const { return dir().file(QStringLiteral("Models")); }

    /// Serves `files` by path, and the manifest at /manifest.json.
    std::unique_ptr<LoopbackServer> serve(std::map<QByteArray, LoopbackServer::Reply> replies)
    {
        // The script holds its own copy of the map, since it is called long after serve() has
        // returned. A path that is not in the map gets a 404.
        return std::make_unique<LoopbackServer>([replies](const LoopbackServer::Request& request) {
            auto found = replies.find(request.path);
            return found == replies.end() ? LoopbackServer::json(404, "{}") : found->second;
        });
    }

    /// Installs version 2 the way a finished download leaves it.
    Path installOld()
    {
        const QByteArray bytes = "old model";
        const Manifest old = manifestOf({fileOf(QStringLiteral("m.gguf"), QStringLiteral("https://x.org/m"), bytes)},
                                        QStringLiteral("2"));
        // The folder name is spelled out in the two writes below and must equal old.folderName(),
        // here lumo-1-mini-2, or the returned path would not be where the files are.
        const Path folder = Paths::join(root(), old.folderName());
        dir().write(QStringLiteral("Models/lumo-1-mini-2/m.gguf"), bytes);
        dir().write(QStringLiteral("Models/lumo-1-mini-2/manifest.json"), old.encode());
        // The setting names the folder in use; a successful update is expected to rewrite it to
        // lumo-1-mini-3.
        settings().set(QStringLiteral("shapeLocalModel"), old.folderName());
        return folder;
    }

    /// Serves version 3 of the model and its manifest, and points the manifest setting at it.
    std::pair<std::unique_ptr<LoopbackServer>, std::unique_ptr<LoopbackServer>> serveVersion3()
    {
        const QByteArray bytes = "new model";
        // The file server comes first because the manifest has to carry its address, and the port
        // is known only once it listens.
        auto files = serve({{"/new", {LoopbackServer::Mode::answer, 200, bytes, {}}}});
        const Manifest update =
            manifestOf({fileOf(QStringLiteral("m.gguf"), files->url(QStringLiteral("/new")).toString(), bytes)});
        auto manifests = serve({{"/manifest.json", LoopbackServer::json(200, update.encode())}});
        settings().set(QStringLiteral("ShapeManifestURL"), manifests->url(QStringLiteral("/manifest.json")).toString());
        // The file server is first in the pair, the manifest server second. The caller has to hold
        // both, since destroying either closes its port in the middle of an update.
        return {std::move(files), std::move(manifests)};
    }

    // Staging folders start with a dot, as .download-1234 does, so no entry may start with one. A
    // folder that cannot be listed, for example because it does not exist, counts as having none.
    bool noStaging() const
    {
        auto names = Files::list(root());
        return !names ||
               std::none_of(names->begin(), names->end(), [](const QString& n) { return n.startsWith(u'.'); });
    }
};

// A first install into an empty place: two files, one of them in a subfolder, checked on disk, in
// the setting, in the log and in the requests the server saw.
TEST_F(LocalModelTest, DownloadsVerifiesAndInstalls)
{
    const QByteArray first(300'000, 'a');
    const QByteArray second = "tokenizer";
    std::unique_ptr<LoopbackServer> server;
    // The server sets a cookie; it never comes back.
    server = serve({{"/first", {LoopbackServer::Mode::answer, 200, first, "Set-Cookie: visit=1; Path=/\r\n"}},
                    {"/second", {LoopbackServer::Mode::answer, 200, second, "Set-Cookie: visit=2; Path=/\r\n"}}});
    const Manifest manifest =
        manifestOf({fileOf(QStringLiteral("weights/m.gguf"), server->url(QStringLiteral("/first")).toString(), first),
                    fileOf(QStringLiteral("t.json"), server->url(QStringLiteral("/second")).toString(), second)});
    LocalModel model(root());
    int changes = 0;
    QObject::connect(&model, &LocalModel::changed, [&] { ++changes; });
    model.download(manifest);
    ASSERT_TRUE(waitUntil([&] { return model.isReady(); }));
    const Path folder = Paths::join(root(), QStringLiteral("lumo-1-mini-3"));
    EXPECT_EQ(model.modelDirectory(), folder);
    EXPECT_EQ(Files::read(Paths::join(folder, QStringLiteral("weights/m.gguf"))).value_or(QByteArray()), first);
    EXPECT_EQ(settings().string(QStringLiteral("shapeLocalModel")), QStringLiteral("lumo-1-mini-3"));
    EXPECT_TRUE(noStaging());
    // Only a lower bound is held, so further signals along the way do not fail the test.
    EXPECT_GE(changes, 2);
    // The two files make 300,009 bytes, which the log gives as 0 MB, while sizeText would not go
    // below 1 MB.
    EXPECT_TRUE(logText().contains(QStringLiteral("shape: downloading lumo-1-mini 3, 2 files, 0 MB")));
    ASSERT_EQ(server->requests().size(), 2u);
    for (const auto& request : server->requests())
        EXPECT_FALSE(request.headers.toLower().contains("cookie:")) << request.headers.toStdString();
    // A second store over the same folder recognises the model; one with a file cut short does not.
    EXPECT_TRUE(LocalModel(root()).isReady());
    // The file shrinks from the 9 bytes of "tokenizer" to 5, so it no longer fits the size in the
    // manifest beside it.
    dir().write(QStringLiteral("Models/lumo-1-mini-3/t.json"), "token");
    EXPECT_FALSE(LocalModel(root()).isReady());
}

// One way for the file server to fail: the name becomes part of the test's name, and the reply is
// what a request for the new model file gets.
struct BadDownloadCase {
    const char* name;
    LoopbackServer::Reply reply;
    const char* why; // the start of the failure text
};

class LocalModelBadServerTest : public LocalModelTest, public ::testing::WithParamInterface<BadDownloadCase> {};

// Runs a failing update over an installed version 2. The failure shows in the log, but no changed
// signal may come, because the model in use is still the same.
TEST_P(LocalModelBadServerTest, AnUpdateThatFailsLeavesTheInstalledModelWhole)
{
    const auto& c = GetParam();
    const Path old = installOld();
    // The manifest promises 200,000 bytes of 'n' in each case; the replies differ in how they
    // break that promise.
    const QByteArray promised(200'000, 'n');
    auto server = serve({{"/new", c.reply}});
    const Manifest update =
        manifestOf({fileOf(QStringLiteral("m.gguf"), server->url(QStringLiteral("/new")).toString(), promised)});
    auto manifestServer = serve({{"/manifest.json", LoopbackServer::json(200, update.encode())}});
    settings().set(QStringLiteral("ShapeManifestURL"),
                   manifestServer->url(QStringLiteral("/manifest.json")).toString());

    LocalModel model(root());
    ASSERT_TRUE(model.isReady());
    int changes = 0;
    QObject::connect(&model, &LocalModel::changed, [&] { ++changes; });
    model.checkForUpdate();
    // The old model keeps the store ready from start to end, so isReady() cannot tell when the
    // update is over; the log line can.
    ASSERT_TRUE(
        waitUntil([&] { return logText().contains(QStringLiteral("download failed")); }, std::chrono::seconds(70)));
    EXPECT_TRUE(
        logText().contains(QStringLiteral("shape: downloading lumo-1-mini 3, 1 file, 0 MB, over lumo-1-mini-2")));
    EXPECT_TRUE(logText().contains(QStringLiteral("shape: lumo-1-mini download failed (") + QString::fromLatin1(c.why)))
        << logText().toStdString();
    EXPECT_EQ(model.modelDirectory(), old);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(Files::read(Paths::join(old, QStringLiteral("m.gguf"))).value_or(QByteArray()), "old model");
    EXPECT_TRUE(noStaging());
    // A new store reads the folder afresh, so this checks the files and the setting on disk and
    // not just what the first store remembers.
    EXPECT_TRUE(LocalModel(root()).isReady());
}

// wrong_digest has the promised length, so only the digest can tell it apart; short is one byte
// under. endless announces no length and keeps sending, so the store itself has to give up once
// the size is wrong. garbage and closed never deliver a valid answer. Only the start of each
// reason is compared, which leaves the wording after "error" and the size reached by endless open.
INSTANTIATE_TEST_SUITE_P(
    Servers, LocalModelBadServerTest,
    ::testing::Values(BadDownloadCase{"wrong_digest",
                                      {LoopbackServer::Mode::answer, 200, QByteArray(200'000, 'x'), {}},
                                      "m.gguf: sha256 mismatch"},
                      BadDownloadCase{"short",
                                      {LoopbackServer::Mode::answer, 200, QByteArray(199'999, 'n'), {}},
                                      "m.gguf: size 199999, not 200000"},
                      BadDownloadCase{"endless", {LoopbackServer::Mode::endless, 200, {}, {}}, "m.gguf: size"},
                      BadDownloadCase{"missing", LoopbackServer::json(404, "{}"), "m.gguf: http 404"},
                      BadDownloadCase{"garbage", {LoopbackServer::Mode::garbage, 200, {}, {}}, "m.gguf: error"},
                      BadDownloadCase{"closed", {LoopbackServer::Mode::close, 200, {}, {}}, "m.gguf: error"}),
    [](const auto& info) { return std::string(info.param.name); });

// The switch and the removal are waited for separately, because the old folder may still be there
// when the new model already serves. The switch is worth exactly one changed signal.
TEST_F(LocalModelTest, AnUpdateReplacesTheModelAndThenRemovesTheOldOne)
{
    const Path old = installOld();
    auto [files, manifests] = serveVersion3();

    LocalModel model(root());
    int changes = 0;
    QObject::connect(&model, &LocalModel::changed, [&] { ++changes; });
    model.checkForUpdate();
    const Path fresh = Paths::join(root(), QStringLiteral("lumo-1-mini-3"));
    ASSERT_TRUE(waitUntil([&] { return model.modelDirectory() == fresh; }));
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(waitUntil([&] { return logText().contains(QStringLiteral("shape: lumo-1-mini-2 removed")); }));
    EXPECT_FALSE(Files::exists(old));
    EXPECT_EQ(settings().string(QStringLiteral("shapeLocalModel")), QStringLiteral("lumo-1-mini-3"));

    // The next check finds the model current and fetches nothing more.
    model.checkForUpdate();
    ASSERT_TRUE(waitUntil([&] { return manifests->requests().size() == 2; }));
    EXPECT_EQ(files->requests().size(), 1u);
}

/// Keeps a folder from being emptied while it lives: read-only for a user, an immutable file inside for root,
/// whom permissions do not stop.
class Unremovable {
public:
    explicit Unremovable(const Path& folder) : m_folder(folder), m_file(Paths::join(folder, QStringLiteral("pinned")))
    {
        if (::geteuid() != 0) {
            // Mode 0555 keeps the folder readable and searchable, so the old model can still be
            // opened, while its entries can be neither deleted nor added to.
            m_locked = ::chmod(m_folder.toUtf8().constData(), 0555) == 0;
            return;
        }
        // The file has to exist before it can carry the flag. An immutable file cannot be unlinked
        // even by root, so its folder never becomes empty and cannot be removed.
        EXPECT_TRUE(Files::writeAtomically(m_file, "pinned"));
        m_locked = setFlag(FS_IMMUTABLE_FL);
    }
    // Undoes the lock so that the folder can be deleted again once the test is over.
    ~Unremovable()
    {
        if (::geteuid() != 0)
            (void)::chmod(m_folder.toUtf8().constData(), 0755);
        else
            (void)setFlag(0);
    }
    // False when the chmod or the ioctl failed, for example on a file system that has no immutable
    // flag. A test has to check it, or a removal that succeeds would be blamed on the store.
    [[nodiscard]] bool locked() const { return m_locked; }

private:
    // Makes the pinned file immutable, or mutable again when `flag` is 0, and tells whether that
    // worked. The file's other flags are read first and written back as they were.
    bool setFlag(int flag) const
    {
        // A read-only descriptor is enough for both ioctls, and an immutable file could not be
        // opened for writing when the flag is to be cleared.
        const int fd = ::open(m_file.toUtf8().constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = (flags & ~FS_IMMUTABLE_FL) | flag;
        // Nothing is written when the read failed: `flags` would still start from 0, and the write
        // would wipe the file's other flags.
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    Path m_folder;
    Path m_file;
    bool m_locked = false;
};

// The old folder is cleared only after the switch, so a removal that fails must leave the new
// model serving and be logged with its reason.
TEST_F(LocalModelTest, AnOldModelThatCannotBeRemovedIsLoggedSoAndTheNewOneServes)
{
    const Path old = installOld();
    // Locked only after installOld has written its files, and kept in scope so that the lock lasts
    // through the whole update.
    const Unremovable pinned(old);
    ASSERT_TRUE(pinned.locked()) << "the old folder could not be made unremovable";
    auto [files, manifests] = serveVersion3();

    LocalModel model(root());
    model.checkForUpdate();
    ASSERT_TRUE(waitUntil([&] { return logText().contains(QStringLiteral("shape: lumo-1-mini-2 not removed (")); }))
        << logText().toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("shape: lumo-1-mini-2 removed")));
    EXPECT_EQ(model.modelDirectory(), Paths::join(root(), QStringLiteral("lumo-1-mini-3")));
    EXPECT_TRUE(model.isReady());
}

// Gives the same download to two stores: one with a model installed, which ignores it, and one on
// an empty folder, which runs into the size limit. Neither may harm the installed version.
TEST_F(LocalModelTest, AFailedUpdateKeepsTheOldModelAndAFullDiskLosesNothing)
{
    const Path old = installOld();
    const QByteArray big(256 * 1024, 'b');
    auto server = serve({{"/big", {LoopbackServer::Mode::answer, 200, big, {}}}});
    const Manifest update =
        manifestOf({fileOf(QStringLiteral("m.gguf"), server->url(QStringLiteral("/big")).toString(), big)});

    // A disk that takes no more than 64 KiB of a file: the write fails as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit fails with an error the store can handle,
    // where the signal would otherwise end the process.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit goes down. The hard limit stays, so the old value can be put back
    // without privileges.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    LocalModel model(root());
    ASSERT_TRUE(model.isReady());
    model.download(update); // ignored: a model is ready
    // This store has a folder of its own and no model in it, so the download does start. The file
    // is 256 KiB and the limit 64 KiB, so writing fails partway.
    LocalModel fresh(dir().file(QStringLiteral("Other")));
    fresh.download(update);
    const bool failed = waitUntil([&] { return fresh.state().phase == LocalModel::Phase::failed; });
    // Put back before the result is asserted: the limit holds for the whole process, the log and
    // later tests included, and a failed ASSERT returns at once.
    setrlimit(RLIMIT_FSIZE, &before);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(fresh.state().why.contains(QStringLiteral("could not keep"))) << fresh.state().why.toStdString();
    EXPECT_EQ(model.modelDirectory(), old);
    EXPECT_EQ(Files::read(Paths::join(old, QStringLiteral("m.gguf"))).value_or(QByteArray()), "old model");
    EXPECT_TRUE(logText().contains(QStringLiteral("shape: lumo-1-mini download failed (m.gguf: could not keep")));
}

// The constructor does the clearing, so nothing is waited for. Only the dot folder goes; "keep"
// has no manifest, but a folder the store does not know is left alone.
TEST_F(LocalModelTest, RemovesStagingFoldersLeftByAQuit)
{
    dir().write(QStringLiteral("Models/.download-1234/m.gguf"), "half");
    dir().write(QStringLiteral("Models/keep/m.gguf"), "other");
    LocalModel model(root());
    EXPECT_TRUE(noStaging());
    EXPECT_TRUE(Files::exists(dir().file(QStringLiteral("Models/keep/m.gguf"))));
    EXPECT_TRUE(logText().contains(QStringLiteral("shape: removed the unfinished download .download-1234")));
}

TEST_F(LocalModelTest, AManifestFetchSaysWhyItFailed)
{
    // The reply for /climbs.json is a well-formed manifest that is refused for its path ../x,
    // whereas /bad.json is not JSON at all.
    auto server = serve(
        {{"/bad.json", LoopbackServer::json(200, "not a manifest")},
         {"/climbs.json",
          LoopbackServer::json(
              200,
              R"({"name":"lumo-1-mini","version":"3","files":[{"path":"../x","url":"https://x.org/x","bytes":1,"sha256":")" +
                  QByteArray(64, 'a') + R"("}]})")},
         {"/down.json", LoopbackServer::json(503, "{}")}});
    LocalModel model(root());
    // Each address fails at another stage, from the answer's content to the address itself. Names
    // under .invalid never resolve, so that case depends on no real host.
    for (const auto& [path, why] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("/bad.json"), QStringLiteral("unreadable")},
             {QStringLiteral("/climbs.json"), QStringLiteral("bad path")},
             {QStringLiteral("/down.json"), QStringLiteral("http 503")},
             {QStringLiteral("https://models.invalid/m.json"), QStringLiteral("unknown host models.invalid")},
             // Plain http elsewhere fails closed, never falling back to the build's own server.
             {QStringLiteral("http://models.example.org/m.json"), QStringLiteral("no model server set up")}}) {
        // Entries that start with a slash are paths on the loopback server; the others are whole
        // addresses and are used as they stand.
        settings().set(QStringLiteral("ShapeManifestURL"), path.startsWith(u'/') ? server->url(path).toString() : path);
        // `got` is empty both before the callback and after a failed fetch, so a flag of its own
        // tells that the callback has come.
        bool called = false;
        std::optional<Manifest> got;
        model.fetchManifest(false, [&](std::optional<Manifest> m) { got = m, called = true; });
        ASSERT_TRUE(waitUntil([&] { return called; }));
        EXPECT_FALSE(got);
        EXPECT_EQ(model.state().why, QStringLiteral("manifest: ") + why);
    }
    EXPECT_TRUE(logText().contains(QStringLiteral("shape: lumo-1-mini manifest not read (bad path)")));
    EXPECT_TRUE(logText().contains(QStringLiteral("shape: manifest address http://models.example.org/m.json "
                                                  "refused: plain http goes only to this computer")));
}

} // namespace
