/*
 * Runs Claims against capture folders built in a temporary library and checks which ones it hands
 * over, in what order and how often. sent() makes the metadata, writeCapture() puts it on disk
 * with its seal, and take() does one look through deliverWaiting() and returns the folders it was
 * offered. A claim.json inside a folder keeps a delivered capture from being handed over again, so
 * several tests read, remove or look for that file.
 */
#include "helpers/tolva/Claims.h"

#include "agents/CaptureSeal.h"

#include "base/Files.h"
#include "base/Json.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace tolva;
using namespace tolva::helper;

namespace {

QJsonObject sent(const QString& id, QJsonObject extra = {})
{
    QJsonObject meta{
        {"kind", "dictation"}, {"sessionReady", true}, {"held", false}, {"awaitingPick", false}, {"target", id}};
    // insert() replaces a key that is already there, so a test names only the field that differs
    // from a capture ready to go.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        meta.insert(it.key(), it.value());
    return meta;
}

Path writeCapture(const test::TempDir& library, int n, const QJsonObject& meta)
{
    // Padding to four digits makes the names sort by number: 1 gives 2025-03-07_090001.tolva and
    // 300 gives 2025-03-07_090300.tolva.
    const QString name = QStringLiteral("2025-03-07_09%1.tolva").arg(n, 4, 10, QLatin1Char('0'));
    const Path folder =
        Paths::parent(library.write(name + QStringLiteral("/meta.json"), *Json::write(meta, Json::Form::pretty)));
    // Marked as the app marks what it sends.
    if (const auto target = Json::string(meta, QLatin1String("target"))) {
        // The folder's own name serves as the sealed words, so take() can check that each capture
        // comes with the words that belong to it.
        EXPECT_TRUE(CaptureSeal::write(folder, *target, HandedWords{Paths::lastComponent(folder)}));
    }
    return folder;
}

/// The folders `claims` hands over in one look, each reaching the agent.
QList<Path> take(Claims& claims, int limit = 0)
{
    QList<Path> handed;
    (void)claims.deliverWaiting(
        [&handed](const Path& folder, const HandedWords& words) {
            // What is handed over is what the mark covers.
            EXPECT_EQ(words.words, Paths::lastComponent(folder));
            handed << folder;
            return true;
        },
        limit);
    return handed;
}

AgentIdentity agent(const QString& id)
{
    return {id, QStringLiteral("Ada"), QStringLiteral("/home/ada/notes"), QStringLiteral("h")};
}

} // namespace

TEST(Claims, WaitsOnlyForAFinishedCaptureSentToThisAgent)
{
    EXPECT_TRUE(Claims::waitsFor(sent("a"), "a"));
    EXPECT_TRUE(Claims::waitsFor(sent("a", {{"kind", "recording"}}), "a"));
    EXPECT_FALSE(Claims::waitsFor(sent("b"), "a"));
    EXPECT_FALSE(Claims::waitsFor(sent("a", {{"sessionReady", false}}), "a"));
    EXPECT_FALSE(Claims::waitsFor(sent("a", {{"held", true}}), "a"));
    EXPECT_FALSE(Claims::waitsFor(sent("a", {{"awaitingPick", true}}), "a"));
    // A missing sessionReady counts as not ready, the same as false.
    QJsonObject unready = sent("a");
    unready.remove("sessionReady");
    EXPECT_FALSE(Claims::waitsFor(unready, "a"));
}

TEST(Claims, TwoClaimersRacingTakeEachCaptureExactlyOnce)
{
    test::TempDir library;
    constexpr int count = 300;
    for (int i = 0; i < count; ++i)
        writeCapture(library, i, sent("shared"));
    // With this one wrongly taken, the set below would hold 301 folders.
    writeCapture(library, count, sent("someone else"));

    QList<Path> first, second;
    Claims a(library.path(), agent("shared"), stderr), b(library.path(), agent("shared"), stderr);
    std::thread one([&] { first = take(a); });
    std::thread two([&] { second = take(b); });
    // Each list is written by one thread and read only after both joins, so neither needs a lock.
    one.join();
    two.join();

    std::set<Path> all;
    for (const Path& folder : first + second)
        EXPECT_TRUE(all.insert(folder).second) << "claimed twice: " << qPrintable(folder);
    EXPECT_EQ(all.size(), static_cast<size_t>(count));
    for (const Path& folder : all)
        EXPECT_EQ(Json::readObject(Paths::join(folder, "claim.json"))->value("id"), QJsonValue("shared"));
    EXPECT_TRUE(take(a).isEmpty());
}

TEST(Claims, ACaptureIsTakenWhenReadyAndAgainWhenSentAgain)
{
    test::TempDir library;
    const Path later = writeCapture(library, 1, sent("a", {{"sessionReady", false}}));
    const Path first = writeCapture(library, 0, sent("a"));
    Claims claims(library.path(), agent("a"), stderr);
    EXPECT_EQ(take(claims), QList<Path>{first});
    EXPECT_TRUE(take(claims).isEmpty());

    // Only meta.json changes here. The seal from writeCapture() was made for the same target and
    // still holds.
    ASSERT_TRUE(Files::writeAtomically(Paths::join(later, "meta.json"), *Json::write(sent("a"), Json::Form::pretty)));
    EXPECT_EQ(take(claims), QList<Path>{later});

    // Sending again removes the claim and rewrites meta.json.
    ASSERT_TRUE(Files::remove(Paths::join(first, "claim.json")));
    ASSERT_TRUE(Files::writeAtomically(Paths::join(first, "meta.json"),
                                       *Json::write(sent("a", {{"again", true}}), Json::Form::pretty)));
    EXPECT_EQ(take(claims), QList<Path>{first});
}

TEST(Claims, OldestFirstAndOneAtATimeWhenAskedPastADamagedCapture)
{
    test::TempDir library;
    // Unclosed JSON under a name that sorts before both good captures, so the look has to step
    // over it to reach them.
    library.write("2025-03-07_090000.tolva/meta.json", "{\"target\": \"a\", ");
    library.write("notes/meta.json", *Json::write(sent("a"), Json::Form::pretty));
    const Path older = writeCapture(library, 1, sent("a"));
    const Path newer = writeCapture(library, 2, sent("a"));
    Claims claims(library.path(), agent("a"), stderr);
    EXPECT_EQ(take(claims, 1), QList<Path>{older});
    EXPECT_EQ(take(claims, 1), QList<Path>{newer});
}

TEST(Claims, ACaptureThatDidNotReachTheAgentStaysWaiting)
{
    test::TempDir library;
    const Path first = writeCapture(library, 1, sent("a"));
    const Path second = writeCapture(library, 2, sent("a"));
    Claims claims(library.path(), agent("a"), stderr);
    int offered = 0;
    // The comma expression counts the offer and then returns false, which tells deliverWaiting()
    // that the words did not arrive.
    EXPECT_EQ(claims.deliverWaiting([&](const Path&, const HandedWords&) { return ++offered, false; }), 0);
    // The look ends at the first that did not arrive, and claims nothing.
    EXPECT_EQ(offered, 1);
    EXPECT_FALSE(Files::exists(Paths::join(first, "claim.json")));
    EXPECT_FALSE(Files::exists(Paths::join(second, "claim.json")));
    // The failed look left no trace, so the same object offers both again, oldest first.
    EXPECT_EQ(take(claims), (QList<Path>{first, second}));
}
