// The shaping helper's side of its line protocol, run without a model so that no answer waits on one.
#include "base/AppInfo.h"
#include "support/TempDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tolva;
using namespace Qt::StringLiterals;

namespace {

// Sends all requests in one go and compares the answers by position, so the helper is also held to
// answering in the order asked.
TEST(ShapeHelper, AnswersEveryRequestLineEvenWhenItsIdIsNotAString)
{
    const Path helper = AppInfo::helperPath(u"tolva-shape"_s);
    ASSERT_TRUE(QFile::exists(helper)) << "build tolva-shape first";
    test::TempDir dir;
    QProcess process;
    // The folder holds no model, so the helper must say ready false and still answer: a
    // well-formed request gets "no model", others "bad request".
    process.start(helper, {u"--model"_s, dir.makeFolder(u"empty"_s)});
    ASSERT_TRUE(process.waitForStarted(30'000));

    struct Case {
        QByteArray line;
        // The id expected back, whatever its JSON type. Where the line has none it must be an
        // explicit null, since a key left out of the answer reads as undefined, which does not
        // equal null.
        QJsonValue id;
        QString error;
    };
    const Case cases[] = {
        {R"({"id":7,"system":"s","text":"t"})", 7, u"bad request"_s},
        {R"({"id":null,"system":"s","text":"t"})", QJsonValue(), u"bad request"_s},
        {R"({"system":"s","text":"t"})", QJsonValue(), u"bad request"_s},
        {R"({"id":["3"],"system":"s","text":"t"})", QJsonArray{u"3"_s}, u"bad request"_s},
        {R"({"id":"4","text":"t"})", u"4"_s, u"bad request"_s},
        {R"(["not", "an", "object"])", QJsonValue(), u"bad request"_s},
        {R"({"id":"5","system":"s","text":"t"})", u"5"_s, u"no model"_s},
    };
    for (const Case& c : cases)
        process.write(c.line + '\n');
    // The end of input tells the helper that no more requests come, and it is then expected to
    // exit by itself.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60'000));

    QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(lines.takeFirst()).object(), (QJsonObject{{u"ready"_s, false}}));
    // The output ends in a newline, so split() leaves an empty last piece that would spoil the
    // count.
    lines.removeAll(QByteArray());
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QJsonObject answer = QJsonDocument::fromJson(lines[static_cast<qsizetype>(i)]).object();
        EXPECT_EQ(answer.value(u"id"_s), cases[i].id) << cases[i].line.toStdString();
        EXPECT_EQ(answer.value(u"error"_s).toString(), cases[i].error) << cases[i].line.toStdString();
    }
}

} // namespace
