#include "dictation/WordChooser.h"

#include "base/Files.h"
#include "base/Log.h"
#include "base/Text.h"

#include <QFileInfo>
#include <QUuid>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tolva::WordChooser {
namespace {

struct Arrival {
    enum class Kind { live, file };
    Kind kind = Kind::live;
    std::optional<LiveResult> live;
    std::optional<Result<Transcript>> file;
};

/// Where the racing answers meet. Shared, so that an answer arriving after the race is dropped harmlessly.
struct Channel {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Arrival> arrivals;

    void push(Arrival arrival)
    {
        {
            std::lock_guard lock(mutex);
            arrivals.push_back(std::move(arrival));
        }
        arrived.notify_all();
    }
};

QString ms(double seconds) { return QString::number(seconds * 1000, 'f', 0); }

} // namespace

Result<Transcript> transcribeFile(const Path& audio, FileWords& engine, const std::optional<QString>& locale,
                                  CancelToken cancel)
{
    const QStringList supported = engine.supportedLocales();
    return engine.transcribe(audio, engine.resolveLocale(locale, supported), std::move(cancel));
}

Result<Heard> heard(const Path& audio, FileWords& engine, const std::optional<QString>& locale,
                    const std::shared_ptr<LiveSession>& live,
                    const std::optional<Task<std::optional<LiveResult>>>& outcome, double waitFor)
{
    if (!live || !outcome) {
        if (live)
            live->cancel();
        auto file = transcribeFile(audio, engine, locale, {});
        if (!file)
            return failure(file.error());
        return Heard{std::move(*file), false};
    }

    // The live words take the file's length. Finding it means reading the whole file, which takes a while for a
    // long take, so it is read while the live words are awaited rather than after they came. What the chooser
    // waits for runs on threads of its own: a worker of the shared pool may not come free while it waits.
    FileWords* words = &engine;
    const Task<std::optional<double>> length =
        runTask<std::optional<double>>(ownThreadExecutor(), [words, audio] { return words->audioDuration(audio); });

    auto channel = std::make_shared<Channel>();
    outcome->then(inlineExecutor(), [channel](const std::optional<LiveResult>& value) {
        channel->push({Arrival::Kind::live, value, std::nullopt});
    });
    bool fileStarted = false;
    // The file is read on the engine's one worker, where it would hold up the next take's live words: once the
    // live words have won, the rest of it is not read.
    CancelToken fileCancel;
    auto startFile = [&] {
        fileStarted = true;
        runOnOwnThread([channel, audio, words, locale, fileCancel] {
            channel->push({Arrival::Kind::file, std::nullopt, transcribeFile(audio, *words, locale, fileCancel)});
        });
    };

    const auto lateAt = std::chrono::steady_clock::now() + std::chrono::microseconds(std::llround(waitFor * 1e6));
    bool settled = false;
    std::optional<Error> keptError;
    for (;;) {
        std::unique_lock lock(channel->mutex);
        if (channel->arrivals.empty()) {
            if (!fileStarted && !settled) {
                if (!channel->arrived.wait_until(lock, lateAt, [&] { return !channel->arrivals.empty(); })) {
                    lock.unlock();
                    startFile();
                    continue;
                }
            } else {
                channel->arrived.wait(lock, [&] { return !channel->arrivals.empty(); });
            }
        }
        Arrival arrival = std::move(channel->arrivals.front());
        channel->arrivals.pop_front();
        lock.unlock();

        if (arrival.kind == Arrival::Kind::live) {
            const LiveResult got = arrival.live.value_or(
                LiveResult{LiveResult::Verdict::fileInstead, QStringLiteral("cancelled"), std::nullopt, 0});
            if (got.verdict == LiveResult::Verdict::use && got.transcript) {
                Transcript heard = *got.transcript;
                fileCancel.cancel();
                if (const auto duration = length.wait(std::chrono::hours(1)).value_or(std::nullopt))
                    heard.duration = *duration;
                Log::write(QStringLiteral("dictation: live words used (+%1ms)").arg(ms(got.seconds)));
                return Heard{std::move(heard), true};
            }
            if (!got.reason.isEmpty())
                Log::write(QStringLiteral("dictation: live words not used: ") + got.reason);
            if (keptError)
                return failure(*keptError);
            if (!fileStarted)
                startFile();
            settled = true;
            continue;
        }
        Result<Transcript>& file = *arrival.file;
        if (file) {
            if (!settled) {
                live->cancel();
                Log::write(QStringLiteral("dictation: live words not used: late"));
            }
            return Heard{std::move(*file), false};
        }
        if (settled)
            return failure(file.error());
        keptError = file.error();
    }
}

QString spoken(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool lineBreak = c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x0B) ||
                               c == QChar(0x0C) || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
        if (!lineBreak) {
            out += c;
            continue;
        }
        // A CR LF pair is one line break.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        out += QLatin1Char(' ');
    }
    out.replace(QStringLiteral("dictation:"), QStringLiteral("dictation;"), Qt::CaseInsensitive);
    out.replace(QStringLiteral("->"), QStringLiteral("\u2192"));
    // Characters as a person counts them: an emoji or an accented letter is one, and is never cut in two.
    if (out.size() > 200 && Text::graphemeCount(out) > 200)
        out = Text::graphemes(out).mid(0, 200).join(QString()) + QStringLiteral("\u2026");
    return out;
}

std::optional<LiveCheck> prepareCheck(const Path& audio, const Transcript& live, bool checked)
{
    if (!checked)
        return std::nullopt;
    const QString ext = QFileInfo(audio).suffix();
    // The copy of a person's voice sits in a folder only they can enter.
    auto folder = Files::makePrivateTempFolder(QStringLiteral("tolva-live-check-"));
    if (!folder) {
        Log::write(QStringLiteral("dictation: live check not run: ") + folder.error().message);
        return std::nullopt;
    }
    const Path copy =
        Paths::join(*folder, QStringLiteral("tolva-live-check-") +
                                 QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + ext);
    auto bytes = Files::read(audio, qint64(1) << 32);
    Result<void> written = bytes ? Files::writeAtomically(copy, *bytes, 0600) : Result<void>(failure(bytes.error()));
    if (!written) {
        (void)Files::removeTree(*folder);
        Log::write(QStringLiteral("dictation: live check not run: ") + written.error().message);
        return std::nullopt;
    }
    return LiveCheck{copy, live};
}

void runCheck(const LiveCheck& check, FileWords* engine)
{
    if (engine) {
        auto file = engine->transcribe(check.audio, check.live.locale, {});
        if (file)
            Log::write(checkLine(check.live, *file));
        else
            Log::write(QStringLiteral("dictation: live check not run: ") + file.error().message);
    }
    (void)Files::removeTree(Paths::parent(check.audio));
}

QString checkLine(const Transcript& live, const Transcript& file)
{
    if (live.text != file.text)
        return QStringLiteral("dictation: live check differs: ") + spoken(live.text) + QStringLiteral(" | ") +
               spoken(file.text);
    if (live.words.size() == file.words.size()) {
        double worst = 0;
        for (size_t i = 0; i < live.words.size(); ++i) {
            worst = std::max(worst, std::max(std::abs(live.words[i].start - file.words[i].start),
                                             std::abs(live.words[i].end - file.words[i].end)));
        }
        return QStringLiteral("dictation: live check same (word times within %1ms)").arg(ms(worst));
    }
    return QStringLiteral("dictation: live check same (%1 words live, %2 in the file)")
        .arg(live.words.size())
        .arg(file.words.size());
}

} // namespace tolva::WordChooser
