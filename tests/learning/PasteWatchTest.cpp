#include "learning/PasteWatch.h"

#include "base/AppInfo.h"
#include "base/Log.h"
#include "base/Text.h"
#include "dictionary/WordList.h"
#include "insertion/Fakes.h"
#include "platform/FieldTextReader.h"
#include "settings/SettingsStore.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

/// A field whose text the test changes while the watch reads it. Its stretches count code points, as the
/// accessibility bus does.
class FakeReader final : public FieldTextReader {
public:
    /// `stretches`: what a stretch shows, the field's own text with each embedded child as U+FFFC; by default the
    /// text read whole.
    void set(FieldText field, std::optional<QString> stretches = std::nullopt)
    {
        const std::lock_guard lock(m_mutex);
        m_raw = stretches.value_or(field.text);
        m_field = std::move(field);
    }
    std::pair<ElementRef, QString> textSource(const ElementRef& focused) override { return {focused, u"self"_s}; }
    FieldText read(const ElementRef&, qsizetype limit) override
    {
        const std::lock_guard lock(m_mutex);
        if (m_field.kind == FieldText::Kind::text && m_field.text.size() > limit)
            return {FieldText::Kind::tooLong, {}, {}};
        return m_field;
    }

    /// Lets the field be read by stretches too, as a long plain text field can be.
    void readableByStretches() { m_stretches = true; }
    FieldReading<qsizetype> characters(const ElementRef&) override
    {
        const std::lock_guard lock(m_mutex);
        if (!m_stretches || m_field.kind != FieldText::Kind::text)
            return nothingToRead();
        return Text::codePointCount(m_raw);
    }
    FieldReading<qsizetype> caretCharacter(const ElementRef&) override
    {
        const std::lock_guard lock(m_mutex);
        if (!m_stretches || !m_field.caret)
            return nothingToRead();
        return Text::utf16ToCodePoints(m_raw, *m_field.caret);
    }
    FieldReading<QString> stretch(const ElementRef& element, qsizetype start, qsizetype length) override
    {
        if (!characters(element))
            return nothingToRead();
        const std::lock_guard lock(m_mutex);
        m_longest = std::max(m_longest, length);
        return Text::oneUnitPerCodePoint(m_raw).mid(start, length);
    }
    qsizetype longestStretch()
    {
        const std::lock_guard lock(m_mutex);
        return m_longest;
    }

private:
    std::mutex m_mutex;
    FieldText m_field;
    QString m_raw;
    bool m_stretches = false;
    qsizetype m_longest = 0;
};

FieldText showing(const QString& text) { return {FieldText::Kind::text, text, text.size()}; }

class PasteWatchTest : public ::testing::Test {
public:
    void SetUp() override
    {
        SettingsStore::overrideStandard(&settings);
        WordList::setFile(dir.file(u"dictionary.json"_s));
        Log::setPath(dir.file(u"tolva.log"_s));
        field.pid = desktop.front.pid;
        field.element = accessibility.focus;
    }
    void TearDown() override
    {
        SettingsStore::overrideStandard(nullptr);
        WordList::setFile(WordList::defaultFile());
    }

    /// Waits for the log line of paste `paste` that ends with `ending`.
    bool ended(int paste, const QString& ending)
    {
        const QString head = u"learning: paste="_s + QString::number(paste) + u" "_s;
        return test::waitUntil(
            [&] {
                Log::flush();
                for (const QString& line : QString::fromUtf8(dir.read(u"tolva.log"_s)).split(u'\n'))
                    if (line.contains(head) && line.contains(ending))
                        return true;
                return false;
            },
            10s);
    }
    [[nodiscard]] std::string log() const
    {
        Log::flush();
        return dir.read(u"tolva.log"_s).toStdString();
    }

    static PasteWatch::Timing quick()
    {
        PasteWatch::Timing timing;
        timing.start = 0.05;
        timing.every = 0.05;
        timing.typing = 0.02;
        timing.findFor = 0.4;
        timing.watchFor = 1.5;
        return timing;
    }

    test::TempDir dir;
    SettingsStore settings{dir.file(u"settings.json"_s)};
    test::FakeDesktop desktop;
    test::FakeAccessibility accessibility;
    FakeReader reader;
    FieldTarget field;
    PasteWatch watch{{&desktop, &accessibility, &reader}, quick()};
    const QString text = u"send the report to kayla"_s;
};

TEST_F(PasteWatchTest, RefusalsAtTheStart)
{
    struct Case {
        const char16_t* why;
        std::function<void(PasteWatchTest&)> arrange;
    };
    const std::vector<Case> cases{
        {u"a password field", [](PasteWatchTest& t) { t.accessibility.focus->role = u"password text"_s; }},
        {u"the field is too long to follow",
         [](PasteWatchTest& t) { t.reader.set(showing(QString(3'000'000, u'x'))); }},
        {u"the field has no text to read",
         [](PasteWatchTest& t) {
             t.reader.set({FieldText::Kind::absent, {}, {}});
         }},
        {u"the field could not be read",
         [](PasteWatchTest& t) {
             t.reader.set({FieldText::Kind::failed, {}, {}});
         }},
        {u"left the app", [](PasteWatchTest& t) { t.field.pid = 7; }},
        {u"Tolva's own window",
         [](PasteWatchTest& t) { t.desktop.front.pid = static_cast<int32_t>(QCoreApplication::applicationPid()); }},
        {u"no field in focus", [](PasteWatchTest& t) { t.accessibility.focus.reset(); }},
    };
    int paste = 0;
    for (const Case& c : cases) {
        // Each case starts from a plain text field of the app in front.
        accessibility.focus = ElementInfo{{u":1.5"_s, u"/a/1"_s}, u"text"_s, true, true, false};
        desktop.front.pid = 42;
        field.pid = 42;
        reader.set(showing(text));
        c.arrange(*this);
        watch.pasted(text, field, 0, PasteWatch::Origin::dictated);
        EXPECT_TRUE(ended(++paste, QString::fromUtf16(c.why) + u"), nothing read, 0 reads"_s))
            << QString::fromUtf16(c.why).toStdString() << "\n"
            << log();
    }
    watch.pasted(u"…"_s, field, 0, PasteWatch::Origin::dictated);
    EXPECT_TRUE(ended(8, u"(no words to follow)"_s)) << log();
    watch.pasted(text, field, 0, PasteWatch::Origin::shaped);
    EXPECT_TRUE(ended(9, u"not watched (shape)"_s)) << log();
}

TEST_F(PasteWatchTest, AFieldThatVanishesEmptiesOrGrowsEndsTheFollowWithItsReason)
{
    struct Case {
        QString shown;
        FieldText later;
        const char16_t* why;
        // What the stretches of the later field show, when not its whole text.
        std::optional<QString> stretches = std::nullopt;
    };
    const QString notes = u"Notes: "_s + text;
    const QString more = u'\n' + QString(30'000, u'x');
    const QChar child(QChar::ObjectReplacementCharacter);
    // A field that grows too long to read whole goes on by stretches, which count an emoji as one character where
    // the whole text had two units; a rich editor whose paragraph holding the paste is an object character in its
    // stretches cannot.
    const std::vector<Case> cases{
        {notes, {FieldText::Kind::failed, {}, {}}, u"(the field could not be read)"},
        {notes, showing(QString()), u"(the paste is gone)"},
        {notes, showing(u"Notes: "_s), u"(the paste is gone)"},
        {notes, {FieldText::Kind::text, notes + more, notes.size()}, u"(a minute passed), the paste is as it was, "},
        {u"😀 "_s + notes, showing(u"😀 "_s + notes + more), u"(a minute passed), the paste is as it was, "},
        {u"😀🎉 "_s + notes + u" 😀 ok"_s, showing(u"😀🎉 "_s + notes + u" 😀 ok"_s + more),
         u"(a minute passed), the paste is as it was, "},
        {u"Title\n"_s + notes, showing(u"Title\n"_s + notes + more), u"(the field grew too long to follow)",
         u"Title\n"_s + child + more},
    };
    reader.readableByStretches();
    int paste = 0;
    for (const Case& c : cases) {
        reader.set(showing(c.shown));
        watch.pasted(text, field, 0, PasteWatch::Origin::dictated);
        ++paste;
        ASSERT_TRUE(test::waitUntil([&] { return watch.hasFoundPaste(); }, 5s)) << log();
        reader.set(c.later, c.stretches);
        EXPECT_TRUE(ended(paste, QString::fromUtf16(c.why))) << QString::fromUtf16(c.why).toStdString() << "\n"
                                                             << log();
    }
}

TEST_F(PasteWatchTest, ANewPasteEndsTheFollowAndTheFirstIsNeverRead)
{
    reader.set(showing(text));
    watch.willPaste();
    watch.pasted(text, field, 0, PasteWatch::Origin::dictated);
    watch.willPaste();
    watch.pasted(text, field, 0, PasteWatch::Origin::dictated);
    EXPECT_TRUE(ended(1, u"(a new paste), nothing read, 0 reads"_s)) << log();
    ASSERT_TRUE(test::waitUntil([&] { return watch.hasFoundPaste(); }, 5s)) << log();
    watch.willPaste();
    EXPECT_TRUE(ended(2, u"(a new paste), the paste is as it was, "_s)) << log();
}

TEST_F(PasteWatchTest, SwitchedOffDuringAFollowJudgesNothing)
{
    reader.set(showing(text));
    watch.pasted(text, field, 0, PasteWatch::Origin::dictated);
    ASSERT_TRUE(test::waitUntil([&] { return watch.hasFoundPaste(); }, 5s)) << log();
    PasteWatch::setLearning(false);
    EXPECT_TRUE(ended(1, u"(switched off), nothing judged, "_s)) << log();
    EXPECT_FALSE(PasteWatch::learning());
}

TEST_F(PasteWatchTest, APasteThatNeverShowsEndsTheLookAfterItsTime)
{
    reader.set(showing(u"something else entirely"_s));
    watch.pasted(text, field, 0, PasteWatch::Origin::dictated);
    EXPECT_TRUE(ended(1, u"(the paste did not show in the field)"_s)) << log();
}

TEST_F(PasteWatchTest, AFieldLeftIsNotReadAndOneComeBackToIsFollowedOn)
{
    reader.set(showing(text));
    // Left for good: the minute ends away from the field.
    watch.pasted(text, field, 0, PasteWatch::Origin::dictated);
    ASSERT_TRUE(test::waitUntil([&] { return watch.hasFoundPaste(); }, 5s)) << log();
    accessibility.holdsFocus = false;
    EXPECT_TRUE(ended(1, u"(left the field)"_s)) << log();

    // Away and back: the follow goes on and the minute passes as usual.
    accessibility.holdsFocus = true;
    watch.pasted(text, field, 0, PasteWatch::Origin::dictated);
    ASSERT_TRUE(test::waitUntil([&] { return watch.hasFoundPaste(); }, 5s)) << log();
    accessibility.holdsFocus = false;
    const int checks = accessibility.focusChecks;
    ASSERT_TRUE(test::waitUntil([&] { return accessibility.focusChecks > checks + 1; }, 5s));
    accessibility.holdsFocus = true;
    EXPECT_TRUE(ended(2, u"(a minute passed), the paste is as it was, "_s)) << log();
}

TEST_F(PasteWatchTest, AMinutePassesWithThePasteAsItWas)
{
    reader.set(showing(text));
    watch.pasted(text, field, 0, PasteWatch::Origin::dictated);
    EXPECT_TRUE(ended(1, u"(a minute passed), the paste is as it was, "_s)) << log();
}

TEST_F(PasteWatchTest, TheReadbackLinesAreADiagnosticOffByDefaultInARelease)
{
    // The setting left alone: lines in a test build, none in a release.
    EXPECT_EQ(PasteWatch::enabled(), !AppInfo::isRelease());
    for (const bool on : {true, false}) {
        settings.set(u"pasteReadback"_s, on);
        EXPECT_EQ(PasteWatch::enabled(), on);
    }
    // Switched off, a paste writes its follow's lines and no readback line.
    reader.set(showing(text));
    watch.pasted(text, field, 0, PasteWatch::Origin::dictated);
    EXPECT_TRUE(ended(1, u"(a minute passed), the paste is as it was, "_s)) << log();
    EXPECT_EQ(log().find("readback:"), std::string::npos) << log();
}

TEST_F(PasteWatchTest, AFieldTooLongToReadWholeIsFollowedByStretchesAroundThePaste)
{
    // A long document with the paste in its middle and the caret right after it.
    const QString before = QString(40'000, u'a') + u' ';
    const QString document = before + text + u' ' + QString(40'000, u'b');
    reader.readableByStretches();
    reader.set({FieldText::Kind::text, document, before.size() + text.size()});
    watch.pasted(text, field, 0, PasteWatch::Origin::dictated);
    ASSERT_TRUE(test::waitUntil([&] { return watch.hasFoundPaste(); }, 5s)) << log();
    EXPECT_TRUE(ended(1, u"(a minute passed), the paste is as it was, "_s)) << log();
    EXPECT_GT(reader.longestStretch(), text.size());
    EXPECT_LT(reader.longestStretch(), 5'000);

    // A rich editor's stretches are the object characters of its paragraphs: it is not followed by them.
    reader.set({FieldText::Kind::text, QChar(QChar::ObjectReplacementCharacter) + document, 0});
    watch.pasted(text, field, 0, PasteWatch::Origin::dictated);
    EXPECT_TRUE(ended(2, u"(the field is too long to follow), nothing read, 0 reads"_s)) << log();
}

} // namespace
