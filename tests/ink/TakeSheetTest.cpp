/*
 * Builds a take folder on disk for each row of a table and checks the answer `TakeSheet::ready`
 * gives for it. A row chooses the annotations in the session, the content of meta.json and whether
 * the crop file is there, so rows that differ in one point show what that point decides.
 */
#include "ink/TakeSheet.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace tolva;

namespace {

QByteArray session(const char* annotations)
{
    // `annotations` goes in as raw JSON, so it must be a complete array for the session to parse.
    return QByteArray(R"({"version":1,"app":"Tolva","transcript":"transcript.json",
        "recording":{"video":"","duration":6,"width":1920,"height":1080,"startedAt":"x"},"annotations":)") +
           annotations + "}";
}

const char* oneCrop = R"([{"id":"a01","t":[1,2],"crop":"annotations/a01.png"}])";

} // namespace

TEST(TakeSheet, IsReadyOnceTheMarksAndTheirCropsAreWritten)
{
    struct Case {
        const char* what;
        QByteArray session;
        const char* meta; // nullptr: no meta.json
        bool cropWritten;
        bool ready;
    };
    const Case cases[] = {
        {"crop written, words done", session(oneCrop), R"({"transcript":"done"})", true, true},
        {"no meta.json", session(oneCrop), nullptr, true, true},
        {"words still pending", session(oneCrop), R"({"transcript":"pending"})", true, false},
        {"crop not written yet", session(oneCrop), R"({"transcript":"done"})", false, false},
        {"no marks", session("[]"), R"({"transcript":"done"})", true, false},
        {"a mark without a crop does not wait", session(R"([{"id":"a01","t":[1,2]}])"), nullptr, false, true},
        {"a crop named outside the folder counts as missing",
         session(R"([{"id":"a01","t":[1,2],"crop":"../annotations/a01.png"}])"), nullptr, true, false},
        {"no session", QByteArray(), nullptr, true, false},
    };
    for (const Case& c : cases) {
        // A new folder for each row, so that a crop or meta.json left by one row can't make the
        // next one ready.
        test::TempDir dir;
        const Path take = dir.makeFolder(QStringLiteral("take"));
        // An empty array writes no file at all: the row tests an absent session, not an empty one.
        if (!c.session.isEmpty())
            dir.write(QStringLiteral("take/session.json"), c.session);
        if (c.meta)
            dir.write(QStringLiteral("take/meta.json"), c.meta);
        if (c.cropWritten)
            dir.write(QStringLiteral("take/annotations/a01.png"), "png");
        // The crop named outside the folder exists where it points, inside a neighbour.
        dir.write(QStringLiteral("annotations/a01.png"), "png");
        EXPECT_EQ(TakeSheet::ready(take), c.ready) << c.what;
    }
}
