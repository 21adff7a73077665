/*
 * Cleans text from the named files, or from standard input when none is named, and prints one
 * output line per input line. All input is read before the first line is cleaned, so an unreadable
 * file ends the command with status 1 and nothing printed.
 */
#include "helpers/dev/DevCommand.h"

#include "base/Files.h"
#include "cleanup/Cleanup.h"

#include <QFile>

#include <cstdio>

namespace tolva::dev {
namespace {

// Each line is cleaned as an English take with clean-up on, under the dictionary rules in force.
int clean(const QStringList& arguments)
{
    QByteArray input;
    if (arguments.isEmpty()) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            std::fputs("tolva-dev clean: cannot read standard input\n", stderr);
            return 1;
        }
        input = in.readAll();
    } else {
        for (const QString& path : arguments) {
            auto bytes = Files::read(path);
            if (!bytes) {
                std::fprintf(stderr, "tolva-dev clean: %s\n", qPrintable(bytes.error().message));
                return 1;
            }
            input += *bytes;
            // Without this, the last line of one file would run into the first line of the next.
            if (!input.endsWith('\n'))
                input += '\n';
        }
    }
    QStringList lines = QString::fromUtf8(input).split(QLatin1Char('\n'));
    // A final newline leaves an empty last piece: "a\nb\n" splits into three. Blank lines
    // elsewhere are kept.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (const QString& line : lines) {
        const QString cleaned = Cleanup::traced(line, QStringLiteral("en_US"), Cleanup::Switch::on).text;
        std::fputs(cleaned.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}

} // namespace

TOLVA_DEV_COMMAND("clean", "clean [FILE...]", "print each line cleaned as an English take gets it", clean);

} // namespace tolva::dev
