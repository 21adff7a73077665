// How long the local model's helper takes: from launch to ready, and per request for dictations of a few lengths,
// end to end through the runner. Run: build/bin/tolva-bench-shape-helper MODEL_FOLDER [ROUNDS]
#include "base/AppInfo.h"
#include "base/Clock.h"
#include "base/Files.h"
#include "base/Log.h"
#include "shaping/Shape.h"
#include "shaping/ShapeRunner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tolva;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MODEL_FOLDER [ROUNDS]\n", argv[0]);
        return 2;
    }
    const Path model = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // The helper waits for requests even when it has no model, and each one would then wait for its time-out.
    if (!QFileInfo(model).isDir()) {
        std::fprintf(stderr, "%s: no model folder at %s\n", argv[0], qPrintable(model));
        return 1;
    }
    QTemporaryDir logs;
    Log::setPath(logs.filePath(QStringLiteral("bench.log")));

    ShapeRunner::Options options;
    options.helper = AppInfo::helperPath(QStringLiteral("tolva-shape"));
    options.wanted = [model] { return std::optional<Path>(model); };
    ShapeRunner runner(options);
    const double launched = monotonicSeconds();
    runner.sync();
    // The first answer waits for the model to load. A helper that could not load it says so in the log and then
    // answers nothing: the bench ends there rather than wait out every request's time-out.
    const auto first = runner.shape(QStringLiteral("Shape this dictation."), QStringLiteral("ok"), 120);
    std::optional<std::optional<QString>> answer;
    QString log;
    for (int tries = 0; tries < 240 && !answer && !log.contains(QStringLiteral(" did not load ")); ++tries) {
        answer = first.wait(std::chrono::milliseconds(500));
        Log::flush();
        log = QString::fromUtf8(Files::read(Log::path()).value_or(QByteArray()));
    }
    if (!answer || !*answer) {
        std::fprintf(stderr, "%s: the helper gave no answer for %s\n%s", argv[0], qPrintable(model), qPrintable(log));
        runner.stopForQuit();
        return 1;
    }
    std::printf("launch to first answer: %.0f ms\n", (monotonicSeconds() - launched) * 1000);

    const std::vector<QString> texts = {
        QStringLiteral("um can you send me the report by friday"),
        QStringLiteral("so i was thinking we could uh move the weekly meeting to thursday afternoon because half the "
                       "team is away on monday and tuesday"),
        QStringLiteral("okay so the plan for the release is that we freeze the branch on wednesday run the full test "
                       "suite overnight and then if everything is green we tag it on thursday morning and send the "
                       "notes to the list before lunch so that people have the afternoon to try it"),
    };
    for (const QString& text : texts) {
        std::vector<double> ms;
        int answered = 0;
        for (int i = 0; i < rounds; ++i) {
            const double start = monotonicSeconds();
            auto answer = runner.shape(QStringLiteral("Shape this dictation."), text, 60).wait(std::chrono::minutes(1));
            ms.push_back((monotonicSeconds() - start) * 1000);
            answered += answer && *answer ? 1 : 0;
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%3d words: median %.0f ms, worst %.0f ms, budget %.0f ms, %d of %d answered\n",
                    Shape::wordCount(text), ms[ms.size() / 2], ms.back(), Shape::budget(text) * 1000, answered, rounds);
    }
    runner.stopForQuit();
    return 0;
}
