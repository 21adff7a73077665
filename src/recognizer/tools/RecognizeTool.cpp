// tolva-recognize: the recogniser from a terminal, for development.
//
//   tolva-recognize prepare [--model DIR]              fetch and prepare the model
//   tolva-recognize build WEIGHTS TOKENIZER DIR        prepare it from files at hand
//   tolva-recognize words [--model DIR] [--live] [--threads N] FILE.wav...
//                                                      print the words of each file with their times

#include "recognizer/DeviceTranscriber.h"
#include "recognizer/ModelStore.h"
#include "recognizer/WavFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <future>

using namespace tolva;
using namespace tolva::recognizer;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: tolva-recognize prepare [--model DIR]\n"
                         "       tolva-recognize build WEIGHTS TOKENIZER DIR\n"
                         "       tolva-recognize words [--model DIR] [--live] [--threads N] FILE.wav...\n");
    return 2;
}

void print(const QString& file, const RecognitionResult& result, double seconds, qint64 ms)
{
    if (!result) {
        std::printf("%s: %s\n", qPrintable(file), qPrintable(result.error().message));
        return;
    }
    std::printf("%s (%.2f s of audio in %lld ms)\n%s\n", qPrintable(file), seconds, static_cast<long long>(ms),
                qPrintable(result->text));
    for (const auto& w : result->words)
        std::printf("  %7.2f %7.2f  %s\n", w.start, w.end, qPrintable(w.text));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    QString model = ModelStore::defaultFolder();
    bool live = false;
    int threads = 0;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--model") && i + 1 < args.size())
            model = args[++i];
        else if (args[i] == QLatin1String("--threads") && i + 1 < args.size())
            threads = args[++i].toInt();
        else if (args[i] == QLatin1String("--live"))
            live = true;
        else
            rest << args[i];
    }

    auto finish = [](const Status& status, const char* success) {
        std::fprintf(stderr, "\n%s\n", status ? success : qPrintable(status.error().message));
        return status ? 0 : 1;
    };
    if (command == QLatin1String("build") && rest.size() == 3) {
        return finish(ModelStore::build(rest[0], rest[1], rest[2],
                                        [](double f) {
                                            std::fprintf(stderr, "\rpreparing %3.0f %%", f * 100.0);
                                            return true;
                                        }),
                      "prepared");
    }
    if (command == QLatin1String("prepare")) {
        const ModelStore store(model);
        if (store.ready()) {
            std::fprintf(stderr, "the speech model is ready in %s\n", qPrintable(model));
            return 0;
        }
        return finish(store.prepare(
                          [](const SpeechModelProgress& p) {
                              std::fprintf(stderr, "\r%s %3.0f %%",
                                           p.state == SpeechModelState::Downloading ? "downloading" : "preparing",
                                           p.fraction * 100.0);
                          },
                          Cancellation()),
                      "ready");
    }
    if (command != QLatin1String("words") || rest.isEmpty())
        return usage();

    DeviceTranscriber engine({model, {}, threads, {}});
    QElapsedTimer clock;
    clock.start();
    if (auto loaded = engine.load(); !loaded) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.error().message));
        return 1;
    }
    std::fprintf(stderr, "loaded in %lld ms\n", static_cast<long long>(clock.elapsed()));
    int failures = 0;
    for (const auto& file : rest) {
        auto samples = WavFile::read(file);
        if (!samples) {
            std::printf("%s\n", qPrintable(samples.error().message));
            ++failures;
            continue;
        }
        const double seconds = samples->size() / 16000.0;
        std::promise<RecognitionResult> answer;
        auto done = [&](RecognitionResult r) { answer.set_value(std::move(r)); };
        clock.restart();
        std::unique_ptr<LiveRecognition> stream;
        if (live) {
            stream = engine.live(QStringLiteral("en_US"), {});
            constexpr std::size_t chunk = 320; // 20 ms, as a microphone delivers it
            for (std::size_t at = 0; at < samples->size(); at += chunk) {
                const auto n = std::min(chunk, samples->size() - at);
                stream->append(std::span<const float>(samples->data() + at, n), at / 16000.0);
            }
            stream->finish(done);
        } else {
            engine.transcribeSamples(std::move(*samples), QStringLiteral("en_US"), Cancellation(), done);
        }
        const auto result = answer.get_future().get();
        print(file, result, seconds, clock.elapsed());
        failures += result ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
