#include "learning/Readback.h"

#include "base/Text.h"
#include "dictionary/QtPrinting.h"
#include "insertion/Fakes.h"
#include "platform/FieldTextReader.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tolva;
using namespace Qt::StringLiterals;

namespace {

TEST(Readback, LooseFoundAndEnds)
{
    EXPECT_EQ(Readback::loose(u"ka\u200Byla"), u"kayla"_s);
    EXPECT_EQ(Readback::loose(u" one  two\n"), u"one two"_s);
    EXPECT_EQ(Readback::loose(u" \u200B\uFEFF \n"), u""_s);
    EXPECT_EQ(Readback::loose(u"\u201Chi\u201D it\u2019s"), u"\"hi\" it's"_s);
    EXPECT_EQ(Readback::loose(u"e\u0301"), u"\u00e9"_s);

    EXPECT_EQ(Readback::found(u"it's", u"so it's here"), u"exact"_s);
    EXPECT_EQ(Readback::found(u"it's  here", u"so it\u2019s here"), u"loose"_s);
    EXPECT_EQ(Readback::found(u"\u200B", u"anything"), u"no"_s);
    EXPECT_EQ(Readback::found(u"\u200B", u"a\u200B"), u"exact"_s);
    EXPECT_EQ(Readback::ends(u"so it\u2019s here ", u"it's here"), u"loose"_s);
    EXPECT_EQ(Readback::ends(u"it's here, then", u"it's here"), u"no"_s);
}

TEST(Readback, WindowBeforeTheCaret)
{
    EXPECT_EQ(Readback::window(500, 10), (Correction::Span{416, 84}));
    EXPECT_EQ(Readback::window(50, 10), (Correction::Span{0, 50}));
    EXPECT_FALSE(Readback::window(0, 10).has_value());
    EXPECT_FALSE(Readback::window(std::nullopt, 10).has_value());
}

/// A field as the system shows it: its text whole, and by stretches of characters (code points, one unit each).
/// `field.text` is what the field holds; it is given whole only when `field.kind` says the text was read.
class ShownField final : public FieldTextReader {
public:
    FieldText field;
    bool byStretch = true;
    qsizetype selected = 0;
    /// What the count, the caret and the stretches answer in place of reading the field, when set.
    std::optional<QString> countWhy, caretWhy, stretchWhy;
    std::vector<std::pair<qsizetype, qsizetype>> asked;
    std::pair<ElementRef, QString> textSource(const ElementRef& focused) override { return {focused, u"self"_s}; }
    FieldText read(const ElementRef&, qsizetype) override
    {
        if (field.kind == FieldText::Kind::text)
            return field;
        return {field.kind, {}, std::nullopt, field.why};
    }
    FieldReading<qsizetype> characters(const ElementRef&) override
    {
        if (countWhy)
            return tl::unexpected(*countWhy);
        if (!byStretch)
            return nothingToRead();
        return Text::codePointCount(field.text);
    }
    FieldReading<qsizetype> caretCharacter(const ElementRef&) override
    {
        if (caretWhy)
            return tl::unexpected(*caretWhy);
        if (!field.caret)
            return nothingToRead();
        return Text::utf16ToCodePoints(field.text, *field.caret);
    }
    std::optional<qsizetype> selectedCharacters(const ElementRef&) override { return selected; }
    FieldReading<QString> stretch(const ElementRef&, qsizetype start, qsizetype length) override
    {
        asked.emplace_back(start, length);
        if (stretchWhy)
            return tl::unexpected(*stretchWhy);
        if (!byStretch)
            return nothingToRead();
        return Text::oneUnitPerCodePoint(field.text).mid(start, length);
    }
};

TEST(Readback, Body)
{
    test::FakeDesktop desktop;
    test::FakeAccessibility accessibility;
    ShownField reader;
    const Readback::Services services{&desktop, &accessibility, &reader};
    FieldTarget target;
    target.element = accessibility.focus;
    const QString delivered = u"hello there"_s;
    auto after = [&](const QString& body) { return body.mid(body.indexOf(u' ', body.indexOf(u"ms="_s)) + 1); };

    reader.field = {FieldText::Kind::text, u"say hello there"_s, 15};
    const QString line = Readback::body(services, target, delivered, 2);
    EXPECT_TRUE(line.startsWith(u"delivered=11 marks=2 ms="_s)) << line.toStdString();
    EXPECT_EQ(after(line), u"bundle=Mousepad role=text same=yes via=self value=15 found=exact caret=15 "
                           u"before-caret=exact range-string=yes range-same=yes range-before-caret=exact chars=15"_s);

    // An emoji is two units of the text and one character of a stretch: the window is read where it stands.
    reader.field = {FieldText::Kind::text, u"\U0001F600 say hello there"_s, 18};
    reader.asked.clear();
    EXPECT_TRUE(after(Readback::body(services, target, delivered, 0))
                    .endsWith(u"value=18 found=exact caret=18 before-caret=exact range-string=yes range-same=yes "
                              u"range-before-caret=exact chars=17"_s));
    EXPECT_EQ(reader.asked, (std::vector<std::pair<qsizetype, qsizetype>>{{0, 17}}));

    // A field that cannot be read by stretches says so, and has no count of characters.
    reader.byStretch = false;
    EXPECT_TRUE(
        after(Readback::body(services, target, delivered, 0))
            .endsWith(u"before-caret=exact range-string=no range-same=n/a range-before-caret=n/a chars=none"_s));
    reader.byStretch = true;

    // A selection shows its length after the caret; an empty one does not.
    reader.selected = 5;
    EXPECT_TRUE(after(Readback::body(services, target, delivered, 0)).contains(u" caret=18+5 before-caret="_s));
    reader.selected = 0;

    reader.field.caret = 0;
    EXPECT_TRUE(after(Readback::body(services, target, delivered, 0))
                    .contains(u"caret=0 before-caret=n/a range-string=n/a range-same=n/a range-before-caret=n/a"_s));

    accessibility.focus->role = u"password text"_s;
    EXPECT_TRUE(
        Readback::body(services, target, delivered, 0).endsWith(u"role=password text same=yes skipped=secure"_s));

    desktop.front.pid = static_cast<int32_t>(QCoreApplication::applicationPid());
    EXPECT_TRUE(Readback::body(services, target, delivered, 0).endsWith(u"bundle=Mousepad skipped=self"_s));
}

TEST(Readback, EachReadingThatFailsSaysWhy)
{
    const QString noReply = u"err:org.freedesktop.DBus.Error.NoReply"_s;
    const QString gone = u"err:org.freedesktop.DBus.Error.UnknownObject"_s;
    const QString shown = u"say hello there"_s;
    struct Case {
        const char* what;
        FieldText field;
        std::optional<QString> count, caret, stretch;
        QString parts;
    };
    const std::vector<Case> cases{
        {"an app that stopped answering",
         {FieldText::Kind::failed, shown, 15, noReply},
         noReply,
         noReply,
         noReply,
         u"value=err:org.freedesktop.DBus.Error.NoReply found=n/a caret=err:org.freedesktop.DBus.Error.NoReply "
         u"before-caret=n/a range-string=n/a range-same=n/a range-before-caret=n/a "
         u"chars=err:org.freedesktop.DBus.Error.NoReply"_s},
        {"an element with no text",
         {FieldText::Kind::absent, {}, std::nullopt, u"none"_s},
         u"none"_s,
         u"none"_s,
         u"none"_s,
         u"value=none found=n/a caret=none before-caret=n/a range-string=n/a range-same=n/a range-before-caret=n/a "
         u"chars=none"_s},
        {"a text that failed while its caret, count and stretches answer",
         {FieldText::Kind::failed, shown, 15, gone},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         u"value=err:org.freedesktop.DBus.Error.UnknownObject found=n/a caret=15 before-caret=n/a range-string=yes "
         u"range-same=n/a range-before-caret=exact chars=15"_s},
        {"a text read whole whose count and stretch fail",
         {FieldText::Kind::text, shown, 15, {}},
         gone,
         std::nullopt,
         gone,
         u"value=15 found=exact caret=15 before-caret=exact range-string=err:org.freedesktop.DBus.Error.UnknownObject "
         u"range-same=n/a range-before-caret=n/a chars=err:org.freedesktop.DBus.Error.UnknownObject"_s},
        {"a text read whole without its caret, which fails on its own",
         {FieldText::Kind::text, shown, std::nullopt, {}},
         std::nullopt,
         noReply,
         std::nullopt,
         u"value=15 found=exact caret=err:org.freedesktop.DBus.Error.NoReply before-caret=n/a range-string=n/a "
         u"range-same=n/a range-before-caret=n/a chars=15"_s},
        {"a text read whole that has no caret",
         {FieldText::Kind::text, shown, std::nullopt, {}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         u"value=15 found=exact caret=none before-caret=n/a range-string=n/a range-same=n/a range-before-caret=n/a "
         u"chars=15"_s},
        {"a text too long to search, read by its stretch before the caret",
         {FieldText::Kind::tooLong, shown, 15, {}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         u"value=15 found=skipped caret=15 before-caret=n/a range-string=yes range-same=n/a range-before-caret=exact "
         u"chars=15"_s},
    };
    test::FakeDesktop desktop;
    test::FakeAccessibility accessibility;
    FieldTarget target;
    target.element = accessibility.focus;
    for (const Case& c : cases) {
        ShownField reader;
        reader.field = c.field;
        reader.countWhy = c.count;
        reader.caretWhy = c.caret;
        reader.stretchWhy = c.stretch;
        const QString line = Readback::body({&desktop, &accessibility, &reader}, target, u"hello there"_s, 0);
        EXPECT_TRUE(line.endsWith(u" via=self "_s + c.parts)) << c.what << ": " << line.toStdString();
    }
}

} // namespace
