// The cloud shaping service's answer, read and put to the acceptance test before it may replace the person's words.
#include "FuzzInput.h"
#include "shaping/CloudEngine.h"
#include "shaping/Shape.h"

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::parts(fuzz::bytes(data, size), 3);
    const QString input = QString::fromUtf8(parts[0]);
    const QStringList dictionary = QString::fromUtf8(parts[2]).split(u'\n', Qt::SkipEmptyParts);
    CloudEngine::Reply reply;
    reply.status = 200;
    reply.body = parts[1];
    const Shape::Outcome outcome = CloudEngine::answer(input, dictionary, reply, 120);
    (void)outcome.logLine();
    if (outcome.accepted) {
        fuzz::check(outcome.text.has_value(), "an accepted answer has a text");
        fuzz::check(!Shape::accept(input, *outcome.text, dictionary), "an accepted answer passes the acceptance test");
    }
    // The acceptance test alone, on the answer's bytes as a text.
    (void)Shape::accept(input, QString::fromUtf8(parts[1]), dictionary);
    return 0;
}
