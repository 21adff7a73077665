/*
 * Turns one line of JSON into a checked request or a ready error answer, and turns answers back
 * into lines.
 */
#include "Request.h"

#include <QJsonDocument>
#include <QString>

namespace tolva::shape {

std::variant<Request, QJsonObject> readRequest(QByteArrayView line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray());
    const QJsonObject request = document.object();
    const QJsonValue id = request.value(QStringLiteral("id"));
    const QJsonValue system = request.value(QStringLiteral("system"));
    const QJsonValue text = request.value(QStringLiteral("text"));
    // Broken JSON gives an empty object, so this one test refuses it as well; an id that is
    // missing is sent back as null.
    if (!document.isObject() || !id.isString() || !system.isString() || !text.isString())
        return QJsonObject{{QStringLiteral("id"), id.isUndefined() ? QJsonValue() : id},
                           {QStringLiteral("error"), QStringLiteral("bad request")}};
    return Request{id, system.toString().toStdString(), text.toString().toStdString()};
}

QByteArray answerLine(const QJsonObject& answer) { return QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n'; }

} // namespace tolva::shape
