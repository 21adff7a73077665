#include "helpers/dev/DevCommand.h"

#include "base/Files.h"
#include "dictionary/Lexicon.h"
#include "dictionary/PlainJson.h"
#include "hearing/WordHearing.h"

#include <QFile>

#include <cstdio>

namespace tolva::dev {
namespace {

// The hearing verdicts from a terminal: the transcripts of the spoken clips, one a line in clip order, become
// the word's rules entry. Lines beyond the clips are ignored; an empty line is a clip heard as nothing.
int verdicts(const QStringList& arguments)
{
    if (arguments.isEmpty() || arguments.size() > 2) {
        std::fputs("usage: tolva-dev verdicts WORD [TRANSCRIPTS]\n", stderr);
        return 2;
    }
    QByteArray input;
    if (arguments.size() == 2) {
        auto bytes = Files::read(arguments[1]);
        if (!bytes) {
            std::fprintf(stderr, "tolva-dev verdicts: %s\n", qPrintable(bytes.error().message));
            return 1;
        }
        input = *bytes;
    } else {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return 1;
        input = in.readAll();
    }
    const QStringList lines = QString::fromUtf8(input).split(QLatin1Char('\n'));
    const auto clips = WordHearing::clips();
    QStringList heard;
    for (std::size_t i = 0; i < clips.size() && i < static_cast<std::size_t>(lines.size()); ++i) {
        const QString slot = WordHearing::variant(lines[static_cast<qsizetype>(i)], clips[i].carrier);
        heard.append(slot);
        std::printf("%2zu %-6s %s\n", i, qPrintable(clips[i].voice), qPrintable(slot));
    }
    const Lexicon lexicon;
    const auto entry =
        WordHearing::entry(arguments[0], heard, QStringLiteral("terminal"), QStringLiteral("en_US"), lexicon);
    const auto json = PlainJson::encode(WordRules::encode(entry));
    std::fputs(json ? json->constData() : "could not encode the entry\n", stdout);
    return 0;
}

} // namespace

TOLVA_DEV_COMMAND("verdicts", "verdicts WORD [TRANSCRIPTS]", "the rules entry of a word from its clips' transcripts",
                  verdicts);

} // namespace tolva::dev
