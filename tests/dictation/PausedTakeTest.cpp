/*
 * Checks PausedTake::ending() as a plain decision table, where a choice and four yes-or-no facts
 * about the take go in and one ending comes out.
 */
#include "dictation/PausedTake.h"

#include <gtest/gtest.h>

using namespace tolva;
using Choice = TakePause::Choice;
using Ending = PausedTake::Ending;

TEST(PausedTakeTest, WhatEndingATakeDoesOnceItIsHeard)
{
    // The flags stand in the order ending() takes them, and four bools in a row compile in any
    // order, so a swapped pair would go unnoticed.
    struct Row {
        const char* what;
        Choice choice;
        bool content;
        bool spoken;
        bool stillNamed;
        bool offered;
        Ending ending;
    };
    // Nothing said stops a copy but not a paste. A spoken send needs its name to hold still: with
    // stillNamed false it ends as noLongerRouted although the agent is offered, while the
    // chooser's send goes through with the same false.
    const Row rows[] = {
        {"copy with words", Choice::copy, true, false, false, false, Ending::copy},
        {"copy of nothing", Choice::copy, false, false, false, false, Ending::nothingSaid},
        {"paste, even of nothing", Choice::paste, false, false, false, false, Ending::paste},
        {"send from the chooser", Choice::send, true, false, false, true, Ending::send},
        {"send to a gone agent", Choice::send, true, false, false, false, Ending::agentGone},
        {"spoken send still named", Choice::send, true, true, true, true, Ending::send},
        {"spoken send still named, agent gone", Choice::send, true, true, true, false, Ending::agentGone},
        {"spoken send no longer named", Choice::send, true, true, false, true, Ending::noLongerRouted},
        {"save ends nothing here", Choice::save, true, false, false, false, Ending::none},
        {"resume ends nothing here", Choice::resume, true, false, false, false, Ending::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(PausedTake::ending(row.choice, row.content, row.spoken, row.stillNamed, row.offered), row.ending);
    }
}
