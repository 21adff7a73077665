// The shaping helper reads the app's requests one line at a time; whatever a line holds, it answers on one line
// that the app can match to the request.
#include "FuzzInput.h"
#include "Request.h"

#include <QJsonDocument>

using namespace tolva;

namespace {

// The answer as the app reads it back: the one line before the line feed, parsed.
QJsonObject readBack(const QJsonObject& answer)
{
    const QByteArray line = shape::answerLine(answer);
    fuzz::check(line.endsWith('\n') && line.count('\n') == 1, "an answer is one line");
    return QJsonDocument::fromJson(line.chopped(1)).object();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // The helper reads whole lines: none holds a line feed.
    for (const QByteArray& line : fuzz::bytes(data, size).toByteArray().split('\n')) {
        const auto read = shape::readRequest(line);
        if (const auto* refused = std::get_if<QJsonObject>(&read)) {
            fuzz::check(refused->value(QStringLiteral("error")).isString(), "a refused line is told why");
            fuzz::check(readBack(*refused) == *refused, "a refusal reads back as it was sent");
            continue;
        }
        const auto& request = std::get<shape::Request>(read);
        fuzz::check(request.id.isString(), "a request has its id");
        // Whatever the text, the answer carrying it comes back whole, under the request's id.
        const QJsonObject answer{{QStringLiteral("id"), request.id},
                                 {QStringLiteral("text"), QString::fromStdString(request.text)}};
        fuzz::check(readBack(answer) == answer, "an answer reads back as it was sent");
    }
    return 0;
}
