// temporary
#include "recognizer/ModelBuilder.h"
#include "recognizer/SpeechModel.h"
#include "recognizer/WavFile.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
using namespace tolva::recognizer;
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto a = app.arguments();
    if (a[1] == "build") {
        QElapsedTimer t; t.start();
        auto e = ModelBuilder::build(a[2], a[3], [](double f){ std::fprintf(stderr, "\r%.2f", f); return true; });
        std::printf("\nbuild: %s %lld ms\n", qPrintable(e), t.elapsed());
        // An empty string from the build counts as success; otherwise it is the message printed
        // above.
        return e.isEmpty() ? 0 : 1;
    }
    QString err;
    QElapsedTimer t; t.start();
    auto m = SpeechModel::load(a[2], {2}, &err);
    if (!m) { std::printf("load: %s\n", qPrintable(err)); return 1; }
    // Loading is timed apart from reading, since it happens once for all the files that follow.
    std::printf("load %lld ms\n", t.elapsed());
    for (int i = 3; i < a.size(); ++i) {
        auto s = WavFile::read(a[i], &err);
        if (!s) { std::printf("%s\n", qPrintable(err)); return 1; }
        // Restarted after the file is decoded and resampled, so the time shown covers recognition
        // only.
        t.restart();
        auto w = m->read(*s, {});
        // `WavFile::read` gives 16 kHz whatever the file's rate, so 40000 samples are 2.5 s.
        double secs = s->size() / 16000.0;
        std::printf("%.2fs audio, %lld ms:", secs, t.elapsed());
        for (auto& x : w) std::printf(" %s[%.2f-%.2f]", qPrintable(x.text), x.start, x.end);
        std::printf("\n");
    }
}
