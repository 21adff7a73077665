/*
 * Drives a NoticeBoard with hand-picked times, so no test waits on a clock. One half covers the
 * notice on show, which ends by its own expiry or by the person's input depending on its kind; the
 * other covers spoken announcements, which collect until a flush.
 */
#include "ui/lumo/NoticeBoard.h"

#include <gtest/gtest.h>

using namespace tolva;

TEST(NoticeBoard, AnErrorStaysUntilThePersonActsAfterIt)
{
    NoticeBoard board;
    board.show(QStringLiteral("Microphone access needed for dictation"), NoticeBoard::Kind::error, 10);
    EXPECT_TRUE(board.holdsNotice());
    EXPECT_FALSE(board.expires(QStringLiteral("Microphone access needed for dictation")));
    EXPECT_FALSE(board.personActed(9.5)) << "input from before the notice";
    // Input at the very moment of showing does not count; it must come strictly later.
    EXPECT_FALSE(board.personActed(10));
    EXPECT_TRUE(board.personActed(10.2));
    EXPECT_FALSE(board.text());
}

TEST(NoticeBoard, AnOrdinaryNoticeIgnoresThePersonAndOnlyItsOwnClearingApplies)
{
    NoticeBoard board;
    board.show(QStringLiteral("Pasted"), NoticeBoard::Kind::ordinary, 1);
    EXPECT_FALSE(board.personActed(2));
    EXPECT_TRUE(board.text());
    board.show(QStringLiteral("Copied"), NoticeBoard::Kind::ordinary, 3);
    // The expiry names its text, so a late one for a replaced notice leaves the newer notice
    // standing.
    EXPECT_FALSE(board.expires(QStringLiteral("Pasted")));
    EXPECT_TRUE(board.expires(QStringLiteral("Copied")));
}

TEST(NoticeBoard, AnnouncementsAreBatchedWithoutRepeats)
{
    NoticeBoard board;
    EXPECT_TRUE(board.say(QStringLiteral("Pasted."), NoticeBoard::Urgency::polite));
    EXPECT_FALSE(board.say(QStringLiteral("Recording"), NoticeBoard::Urgency::polite));
    EXPECT_FALSE(board.say(QStringLiteral("Pasted."), NoticeBoard::Urgency::polite));
    const auto batch = board.flush();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->text, QStringLiteral("Pasted. Recording"));
    EXPECT_EQ(batch->urgency, NoticeBoard::Urgency::polite);
    EXPECT_FALSE(board.flush());
    board.say(QStringLiteral("a"), NoticeBoard::Urgency::polite);
    board.say(QStringLiteral("b"), NoticeBoard::Urgency::urgent);
    // One urgent announcement makes the whole batch urgent.
    EXPECT_EQ(board.flush()->urgency, NoticeBoard::Urgency::urgent);
}
