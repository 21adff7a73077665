/*
 * Turns the numbered parts of a paused take into the one final audio file of its folder. The
 * folder listing decides whether there is nothing to do, old parts to clear or a join to make. A
 * join measures the parts, writes them into a working file or picks the sole readable one, renames
 * the unreadable ones and moves the result to its final name. The caller's hook runs between that
 * move and the removal of the parts.
 */
#include "speech/AudioJoin.h"

#include "base/Files.h"
#include "base/Json.h"
#include "platform/AudioFiles.h"
#include "records/CaptureMeta.h"
#include "records/TakePause.h"
#include "records/Transcript.h"

namespace tolva::DictationAudio {
namespace {

struct Readable {
    QString name;
    double duration = 0.0;
};

} // namespace

Error nothingReadableError(const QStringList& names)
{
    return {errorDomain, nothingReadable,
            QStringLiteral("no stretch could be read (") + names.join(QStringLiteral(", ")) + QLatin1Char(')')};
}

Error exportError(const QString& why)
{
    return {errorDomain, exportFailed, QStringLiteral("the joined file could not be written: ") + why};
}

QString audioName(const Path& dir)
{
    auto meta = Json::readObject(CaptureMeta::path(dir));
    return meta ? CaptureMeta::audioFile(*meta) : QString::fromLatin1(CaptureMeta::audioName);
}

Result<std::optional<Joined>> joinStretches(AudioFiles& files, const Path& dir, const QString& audio,
                                            const std::function<void(const Joined&)>& beforeCommit)
{
    // Whoever passes the name, it stays inside the folder.
    const Path target =
        Files::fileInside(dir, audio).value_or(Paths::join(dir, QString::fromLatin1(CaptureMeta::audioName)));
    const QString targetName = Paths::lastComponent(target);
    const TakePause::Plan plan = TakePause::plan(Files::list(dir).value_or(QStringList{}), targetName);
    switch (plan.kind) {
    case TakePause::Plan::Kind::none: return std::optional<Joined>{};
    case TakePause::Plan::Kind::tidy:
        // A join that finished before: only its parts are left to go.
        for (const QString& part : plan.files)
            (void)Files::remove(Paths::join(dir, part));
        return std::optional<Joined>{};
    case TakePause::Plan::Kind::join: break;
    }

    // The working name may still hold the output of a join that was cut short, so it is cleared
    // before it is written again.
    const Path working = Paths::join(dir, QString::fromLatin1(TakePause::joiningName));
    (void)Files::remove(working);

    std::vector<Readable> readable;
    QStringList setAside;
    for (const QString& part : plan.files) {
        // A part that opens but has no length counts as unreadable too.
        auto info = files.info(Paths::join(dir, part));
        if (info && info->duration > 0)
            readable.push_back({part, info->duration});
        else
            setAside << part;
    }
    if (readable.empty())
        return failure(nothingReadableError(plan.files));

    Joined joined;
    joined.setAside = setAside;
    std::vector<double> durations;
    Path source;
    // A sole readable part needs no join: the file itself is moved to the final name, its sound
    // untouched.
    if (readable.size() == 1) {
        source = Paths::join(dir, readable.front().name);
        durations.push_back(readable.front().duration);
    } else {
        std::vector<Path> paths;
        for (const Readable& part : readable)
            paths.push_back(Paths::join(dir, part.name));
        auto written = files.join(paths, working);
        if (!written)
            return failure(exportError(written.error().message));
        durations = std::move(*written);
        source = working;
    }
    for (const Readable& part : readable)
        joined.parts << part.name;
    // Parts of 3.0 s and 2.5 s start at 0 and 3.0, and the whole lasts 5.5 s.
    joined.starts = TakePause::starts(durations);
    for (double d : durations)
        joined.duration += d;

    // Renaming comes before the move: once the final file exists, a numbered part beside it reads
    // as a leftover, which the tidy step above would delete.
    for (const QString& name : setAside) {
        if (const auto n = TakePause::partNumber(name)) {
            if (auto moved = TakePause::setAside(Paths::join(dir, name), *n); !moved)
                return failure(moved.error());
        }
    }
    if (auto moved = Files::move(source, target, Files::Replace::no); !moved)
        return failure(moved.error());
    // Only a join that took place is stamped; the parts go after, so that a join cut short between the two
    // leaves the joined audio and its parts, which the next finish tidies.
    if (beforeCommit)
        beforeCommit(joined);
    // A sole part was itself moved above, so nothing is left under its name to remove.
    for (const QString& name : joined.parts) {
        if (Paths::join(dir, name) != source)
            (void)Files::remove(Paths::join(dir, name));
    }
    return std::optional<Joined>{std::move(joined)};
}

} // namespace tolva::DictationAudio
