#include "helpers/dev/DevCommand.h"
#include "ink/SessionFinish.h"
#include "linux/ocr/TesseractText.h"
#include "records/SessionManifest.h"

#include <QStringList>

#include <cstdio>

namespace tolva::dev {
namespace {

// Finishes a capture's marks again, as the app does once the words are written, and prints them.
int marks(const QStringList& arguments)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: tolva-dev marks FOLDER\n");
        return 2;
    }
    TesseractText text;
    if (!SessionFinish::finish(arguments.front(), text, nullptr)) {
        std::fprintf(stderr, "tolva-dev marks: %s has no session to finish\n", qPrintable(arguments.front()));
        return 1;
    }
    const auto session = SessionManifest::read(arguments.front());
    if (!session)
        return 1;
    std::printf("%s\n", qPrintable(session->rendered()));
    return 0;
}

} // namespace

TOLVA_DEV_COMMAND("marks", "marks FOLDER", "finishes the marks of a capture folder: text under them, their words",
                  &marks);

} // namespace tolva::dev
