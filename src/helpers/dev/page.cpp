/*
 * Writes the page of the one capture folder given, with status 2 for a wrong number of arguments,
 * 1 when no page could be written and 0 on success.
 */
#include "helpers/dev/DevCommand.h"
#include "ink/RecordingPage.h"

#include <QStringList>

#include <cstdio>

namespace tolva::dev {
namespace {

int page(const QStringList& arguments)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: tolva-dev page FOLDER\n");
        return 2;
    }
    if (!RecordingPage::write(arguments.front())) {
        std::fprintf(stderr, "tolva-dev page: no page for %s\n", qPrintable(arguments.front()));
        return 1;
    }
    return 0;
}

} // namespace

TOLVA_DEV_COMMAND("page", "page FOLDER", "writes the index.html of a capture folder", &page);

} // namespace tolva::dev
