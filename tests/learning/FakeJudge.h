/*
 * Builds a judge whose four questions are answered by exact lookup in three fixed lowercase sets,
 * so a test's outcome depends on these lists alone. Lookup is case-sensitive: "jon" is a name,
 * "Jon" is in no set.
 */
#pragma once

#include "learning/Finding.h"

#include <QSet>
#include <QString>

using namespace Qt::StringLiterals;

namespace tolva::test {

/// A judge on small word lists: what the lexicon would say of the words the tests use.
inline Correction::Judge fakeJudge()
{
    static const QSet<QString> everyday{
        u"the"_s,  u"cat"_s,      u"dog"_s,       u"sat"_s,   u"go"_s,    u"to"_s,       u"shop"_s,  u"top"_s,
        u"now"_s,  u"he"_s,       u"she"_s,       u"every"_s, u"day"_s,   u"everyday"_s, u"meet"_s,  u"meat"_s,
        u"with"_s, u"tomorrow"_s, u"send"_s,      u"it"_s,    u"call"_s,  u"a"_s,        u"house"_s, u"at"_s,
        u"in"_s,   u"dont"_s,     u"don't"_s,     u"told"_s,  u"me"_s,    u"and"_s,      u"came"_s,  u"crystal"_s,
        u"bill"_s, u"new"_s,      u"york"_s,      u"hi"_s,    u"there"_s, u"see"_s,      u"you"_s,   u"sea"_s,
        u"saw"_s,  u"we"_s,       u"yesterday"_s, u"today"_s, u"like"_s,  u"love"_s,     u"said"_s,  u"that"_s,
        u"on"_s,   u"mat"_s,      u"i"_s};
    // "bill" and "york" are in the everyday set too, so they answer yes both as names and as
    // ordinary words; "jon" is a name only.
    static const QSet<QString> names{u"jon"_s, u"john"_s, u"keldra"_s, u"bill"_s, u"york"_s, u"anna"_s, u"lucia"_s};
    // Each of these is also in the everyday set, so a grammar word counts as known as well.
    static const QSet<QString> grammar{u"the"_s,  u"to"_s,  u"a"_s,  u"at"_s,  u"in"_s, u"it"_s,
                                       u"with"_s, u"and"_s, u"he"_s, u"she"_s, u"me"_s, u"you"_s};
    Correction::Judge judge;
    // The sets are static, so the lambdas use them without a capture and stay valid after this
    // function returns.
    judge.everyday = [](const QString& w) { return everyday.contains(w); };
    judge.known = [](const QString& w) { return everyday.contains(w) || names.contains(w); };
    judge.name = [](const QString& w) { return names.contains(w); };
    judge.grammar = [](const QString& w) { return grammar.contains(w); };
    return judge;
}

} // namespace tolva::test
