// The paste watch reads another app's field again and again after a paste, as that app and its user change it,
// and reads the edit of the paste it finds there.
//
// The first part is the delivered text; each later part is the field at one read, with a '|' where its caret is
// (the first '|' only; none, and the field shows no caret). Each read goes as the watch asks: the stretch it
// names, of a field of that length.
#include "FuzzInput.h"
#include "learning/Watch.h"

#include <QTimeZone>

using namespace tolva;
using Correction::Watch;

namespace {

// Simple rules over the word itself, so that each way of judging a word is taken by some inputs.
Correction::Judge judge()
{
    Correction::Judge judge;
    judge.known = [](const QString& w) { return !w.isEmpty() && w.front().isLower(); };
    judge.everyday = [](const QString& w) { return w.size() <= 4; };
    judge.name = [](const QString& w) { return !w.isEmpty() && w.front().isUpper(); };
    judge.grammar = [](const QString& w) { return w.size() <= 2; };
    return judge;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QList<QByteArray> parts = fuzz::parts(fuzz::bytes(data, size), 8);
    Watch watch(QString::fromUtf8(parts.front()));
    for (qsizetype k = 1; k < parts.size(); ++k) {
        QString field = QString::fromUtf8(parts[k]);
        std::optional<qsizetype> caret;
        if (const qsizetype bar = field.indexOf(u'|'); bar >= 0) {
            field.remove(bar, 1);
            caret = bar;
        }
        const qsizetype count = field.size();
        const auto span = watch.span(count, watch.found() ? std::nullopt : caret);
        if (!span)
            continue;
        fuzz::check(span->location >= 0 && span->length >= 0 && span->end() <= count,
                    "the stretch to read lies in the field");
        const QString text = field.mid(span->location, span->length);
        const Watch::Status status = watch.feed(text, span->location, count, watch.found() ? std::nullopt : caret);
        if (status == Watch::Status::following) {
            const auto place = watch.place();
            fuzz::check(place && place->location >= span->location && place->end() <= span->end(),
                        "the paste is placed inside what was read");
            fuzz::check(watch.typedBefore() >= 0 && watch.typedAfter() >= 0 &&
                            watch.typedBefore() + watch.typedAfter() < place->length,
                        "what was typed onto the paste leaves some of it");
            fuzz::check(watch.last() && !watch.last()->isEmpty(), "a followed paste has its text");
        }
    }
    if (const auto reading = watch.reading({}, {}, judge(), QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()))) {
        (void)reading->summary();
        (void)reading->why();
    }
    return 0;
}
