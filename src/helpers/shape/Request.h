#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>

#include <string>
#include <variant>

namespace tolva::shape {

/// One request line from the app: {"id", "system", "text"}, each a string.
struct Request {
    QJsonValue id;
    std::string system;
    std::string text;
};

/// The request on one line, or the error answer for a line that is not one. Every line gets an answer, so that
/// the app never waits for its time-out: an id that is not a string comes back as it was sent, which is how the
/// app can still match the error to its request.
[[nodiscard]] std::variant<Request, QJsonObject> readRequest(QByteArrayView line);

/// An answer as its line: compact JSON, one line feed at the end and none inside.
[[nodiscard]] QByteArray answerLine(const QJsonObject& answer);

} // namespace tolva::shape
