// tolva-recognize: the recogniser from a terminal, for development.
//
//   tolva-recognize prepare [--model DIR]              fetch and prepare the model
//   tolva-recognize build WEIGHTS TOKENIZER DIR        prepare it from files at hand
//
// The words of audio files: tolva-dev hear.

#include "recognizer/ModelStore.h"

#include <QCoreApplication>

#include <cstdio>

using namespace tolva;
using namespace tolva::recognizer;

namespace {

// Returns the exit code, so callers can end with it: 2 marks a wrong command line, apart from 1
// for work that failed.
int usage()
{
    std::fprintf(stderr, "usage: tolva-recognize prepare [--model DIR]\n"
                         "       tolva-recognize build WEIGHTS TOKENIZER DIR\n");
    return 2;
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
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        // The option may stand anywhere after the command, and the last one given wins. Without a
        // folder after it, the word is kept among the plain arguments.
        if (args[i] == QLatin1String("--model") && i + 1 < args.size())
            model = args[++i];
        else
            rest << args[i];
    }

    // Progress is redrawn on one line with a carriage return, so the leading newline keeps the
    // outcome from overwriting it.
    auto finish = [](const Result<void>& status, const char* success) {
        std::fprintf(stderr, "\n%s\n", status ? success : qPrintable(status.error().message));
        return status ? 0 : 1;
    };
    // The target folder is the third plain argument here; `--model` has no effect on this command.
    // Any other number of arguments ends in the usage text.
    if (command == QLatin1String("build") && rest.size() == 3) {
        return finish(ModelStore::build(rest[0], rest[1], rest[2],
                                        [](double f) {
                                            // The fraction runs from 0 to 1, so 0.42 shows as 42
                                            // %.
                                            std::fprintf(stderr, "\rpreparing %3.0f %%", f * 100.0);
                                            return true;
                                        }),
                      "prepared");
    }
    if (command == QLatin1String("prepare")) {
        const ModelStore store(model);
        // A folder that is already prepared ends here with success, so running the command again
        // does no new work.
        if (store.ready()) {
            std::fprintf(stderr, "the speech model is ready in %s\n", qPrintable(model));
            return 0;
        }
        return finish(store.prepare(
                          [](const SpeechModelProgress& p) {
                              std::fprintf(stderr, "\r%s %3.0f %%",
                                           p.state == SpeechModelState::downloading ? "downloading" : "preparing",
                                           p.fraction * 100.0);
                          },
                          CancelToken()),
                      "ready");
    }
    // Reached by unknown commands and by `build` with the wrong number of arguments.
    return usage();
}
