// What a listening helper costs over a large library: its first look reads every meta.json, later looks only
// check that nothing changed. Run: build/bin/tolva-bench-listener-look [COUNT]
#include "base/Files.h"
#include "base/Json.h"
#include "helpers/tolva/Claims.h"
#include "records/RecordingPackage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tolva;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Without an argument 10,000 captures are made. Zero, a negative number or text that is no
    // number gives one.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    QTemporaryDir library;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1735689600, Qt::UTC);
    for (int i = 0; i < count; ++i) {
        // Starts lie 97 seconds apart, so each capture has its own start time to be named by;
        // 10,000 of them span about 11 days.
        const Path folder =
            Paths::join(library.path(), RecordingPackage::folderName(start.addSecs(i * 97).toLocalTime()));
        (void)Files::makeFolder(folder);
        // Every hundredth capture, from the first on, is not held and has the target "elsewhere";
        // the others are held with an empty target. With 10,000 captures that makes 100 against
        // 9,900.
        const QJsonObject meta{{"kind", "dictation"},
                               {"sessionReady", true},
                               {"held", i % 100 != 0},
                               {"target", i % 100 == 0 ? "elsewhere" : ""}};
        (void)Files::writeAtomically(Paths::join(folder, "meta.json"), *Json::write(meta, Json::Form::pretty));
    }
    // One object serves all the looks. What it keeps from the first look is what the later ones
    // are measured with, so it must not be made anew in the loop.
    helper::Claims claims(library.path(), {"bench", "Bench", "/", "host"}, stderr);
    const auto look = [&claims] { (void)claims.deliverWaiting([](const Path&, const HandedWords&) { return true; }); };
    QElapsedTimer timer;
    timer.start();
    look();
    std::printf("first look over %d captures: %8.1f ms\n", count, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    std::vector<double> looks;
    for (int i = 0; i < 10; ++i) {
        timer.restart();
        look();
        looks.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    // Sorting puts the worst look last. Of ten looks, index 5 is the upper of the two middle ones
    // and is printed as the median.
    std::sort(looks.begin(), looks.end());
    std::printf("later looks:                  %8.1f ms median, %.1f ms worst (one a second while listening)\n",
                looks[looks.size() / 2], looks.back());
    return 0;
}
