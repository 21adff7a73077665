// Pastes into real editors on the test desktop through the paste as the program binds it, corrects a name with
// keystrokes as a person would, and finds what the correction taught in the dictionary files.

#include "app/InsertionPorts.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"
#include "insertion/FieldTarget.h"
#include "learning/PasteWatch.h"
#include "learning/Readback.h"
#include "linux/atspi/AtspiAccessibility.h"
#include "linux/clipboard/X11Clipboard.h"
#include "linux/permissions/LinuxPermissions.h"
#include "linux/x11/X11Desktop.h"
#include "linux/xtest/XTestKeystrokes.h"
#include "platform/Platform.h"
#include "settings/SettingsStore.h"
#include "support/DesktopApp.h"
#include "support/Person.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using test::Shown;
using test::xdotool;

class LearningDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
        ASSERT_TRUE(accessibility.available());
        SettingsStore::overrideStandard(&settings);
        WordList::setFile(dir.file(u"dictionary.json"_s));
        WordRules::setFileOverride(std::nullopt);
        Log::setPath(dir.file(u"tolva.log"_s));
    }
    void TearDown() override
    {
        SettingsStore::overrideStandard(nullptr);
        WordList::setFile(WordList::defaultFile());
    }

    /// The watch's lines in the log, for a failure's message.
    [[nodiscard]] std::string watchLog() const
    {
        Log::flush();
        QStringList lines;
        for (const QString& line : QString::fromUtf8(dir.read(u"tolva.log"_s)).split(u'\n'))
            if (line.contains(u"learning: "_s) || line.contains(u"dictionary: "_s))
                lines.append(line);
        return lines.join(u'\n').toStdString();
    }

    /// Brings the first shown window of the class to the front.
    static void activate(const QString& wmClass)
    {
        xdotool(
            {u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--class"_s, wmClass, u"windowactivate"_s, u"--sync"_s});
    }

    /// Chromium in front, showing a page with `body` served from this machine; ended with the result.
    std::vector<std::unique_ptr<Shown>> chromium(const QString& body)
    {
        std::vector<std::unique_ptr<Shown>> started;
        dir.write(u"site/index.html"_s, (u"<meta charset=utf-8><title>notes</title>"_s + body).toUtf8());
        QTcpServer free;
        EXPECT_TRUE(free.listen(QHostAddress::LocalHost, 0));
        const QString port = QString::number(free.serverPort());
        free.close();
        started.push_back(std::make_unique<Shown>(u"python3"_s,
                                                  QStringList{u"-m"_s, u"http.server"_s, port, u"--bind"_s,
                                                              u"127.0.0.1"_s, u"--directory"_s, dir.file(u"site"_s)},
                                                  dir.path()));
        EXPECT_TRUE(test::waitUntil([&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port.toUShort());
            return socket.waitForConnected(200);
        }));
        started.push_back(std::make_unique<Shown>(
            u"chromium"_s,
            QStringList{u"--no-sandbox"_s, u"--user-data-dir="_s + dir.file(u"profile"_s), u"--no-first-run"_s,
                        u"--no-default-browser-check"_s, u"--password-store=basic"_s, u"--disable-gpu"_s,
                        u"http://127.0.0.1:"_s + port + u"/"_s},
            dir.path()));
        activate(u"chromium"_s);
        return started;
    }

    /// The snapshot at stop, once the app in front has a focused element of `role` (any when empty) whose text
    /// shows `shows`. A page that is still loading has the focus on another element, or its editor not yet
    /// filled in, so the snapshot is taken again until the field itself is there.
    std::optional<FocusedField> target(const QString& role, const QString& shows)
    {
        std::optional<FocusedField> found;
        (void)test::waitUntil(
            [&] {
                const PasteField snapshot = ports.snapshot();
                const auto* t = snapshot.field() ? std::any_cast<FieldTarget>(&snapshot.field()->native) : nullptr;
                if (t && t->element && (role.isEmpty() || t->element->role == role) && fieldText(*t).contains(shows))
                    found = *snapshot.field();
                return found.has_value();
            },
            60s);
        return found;
    }

    /// Mousepad in front with the file `name` holding `text`, its focused field and the element that holds its text;
    /// nothing, with the test failed, when it shows no such field.
    struct Opened {
        std::unique_ptr<Shown> editor;
        FocusedField field;
        ElementRef source;
    };
    std::optional<Opened> mousepadWith(const QString& name, const QString& text)
    {
        dir.write(name, text.toUtf8());
        auto editor = std::make_unique<Shown>(u"mousepad"_s, QStringList{dir.file(name)}, dir.path());
        activate(u"mousepad"_s);
        const auto field = target(u"text"_s, text.first(std::min<qsizetype>(text.size(), 9)));
        if (!field) {
            ADD_FAILURE() << "Mousepad shows no focused text";
            return std::nullopt;
        }
        ElementRef source = accessibility.textSource(native(*field).element->ref).first;
        return Opened{std::move(editor), *field, std::move(source)};
    }

    static const FieldTarget& native(const FocusedField& field)
    {
        return std::any_cast<const FieldTarget&>(field.native);
    }

    /// Pastes as the dictation does: the dry run, then the paste, whose binding starts the watch.
    void paste(const QString& text, const FocusedField& field)
    {
        const FieldReader::Decided decided = ports.decision(text, PasteField(field), false, true);
        ASSERT_TRUE(decided.decision.pastes()) << rawValue(*decided.decision.refusal).toStdString();
        std::optional<std::pair<PasteOutcome, std::optional<PasteRefusal>>> delivered;
        ports.deliver(
            text, decided.field, pasteKeysNow(), {}, 0.5, true, {},
            [&](PasteOutcome outcome, std::optional<PasteRefusal> refusal) { delivered.emplace(outcome, refusal); });
        ASSERT_TRUE(test::waitUntil([&] { return delivered.has_value(); }, 30s));
        ASSERT_EQ(delivered->first, PasteOutcome::sent) << pasteEnd(delivered->second).toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return ports.pasteWatch().hasFoundPaste(); }, 20s)) << watchLog();
    }

    /// The field's text as the watch reads it whole, also where the field is too long for the watch to.
    QString fieldText(const FieldTarget& field)
    {
        const auto [source, via] = accessibility.textSource(field.element->ref);
        (void)via;
        return accessibility.read(source, 1'000'000).text;
    }

    /// What the person does to the paste: the caret goes back over `words` words, `units` characters are
    /// deleted and `typed` is typed in their place.
    struct Retype {
        int words = 0;
        int units = 0;
        QString typed;
    };

    /// Pastes `text`, then corrects it by keystrokes until the field shows `shown`.
    void correct(const FocusedField& focused, const QString& text, const Retype& retype, const QString& shown)
    {
        paste(text, focused);
        const FieldTarget& field = native(focused);
        ASSERT_TRUE(test::waitUntil([&] { return fieldText(field).contains(text); }, 20s))
            << fieldText(field).toStdString();
        for (int i = 0; i < retype.words; ++i)
            xdotool({u"key"_s, u"--delay"_s, u"60"_s, u"ctrl+Left"_s});
        for (int i = 0; i < retype.units; ++i)
            xdotool({u"key"_s, u"--delay"_s, u"40"_s, u"Delete"_s});
        xdotool({u"type"_s, u"--delay"_s, u"80"_s, retype.typed});
        ASSERT_TRUE(test::waitUntil([&] { return fieldText(field).contains(shown); }, 20s))
            << fieldText(field).toStdString();
    }

    /// The learned pairs stored for the dictionary word spelled `word`.
    static std::vector<WordRules::Learned> learnedFor(const QString& word)
    {
        for (const WordList::Word& w : WordList::load())
            if (w.word == word) {
                const auto entries = WordRules::load().words;
                const auto it = entries.find(w.id);
                if (it != entries.end() && it->second.learned)
                    return *it->second.learned;
            }
        return {};
    }

    test::TempDir dir;
    SettingsStore settings{dir.file(u"settings.json"_s)};
    X11Desktop desktop;
    AtspiAccessibility accessibility;
    X11Clipboard clipboard;
    XTestKeystrokes keystrokes;
    LinuxPermissions permissions;
    Platform platform = [this] {
        Platform p;
        p.desktop = &desktop;
        p.accessibility = &accessibility;
        p.clipboard = &clipboard;
        p.keystrokes = &keystrokes;
        p.permissions = &permissions;
        return p;
    }();
    // A short follow, so that the test need not wait a minute for the judging.
    InsertionPorts ports{platform, accessibility, Clock::system(), [] {
                             PasteWatch::Timing timing;
                             timing.watchFor = 12;
                             return timing;
                         }()};
};

TEST_F(LearningDesktop, ANameCorrectedInMousepadBecomesADictionaryWordWithItsRule)
{
    Shown editor(u"mousepad"_s, {dir.file(u"note.txt"_s)}, dir.path());
    activate(u"mousepad"_s);
    const auto field = target(u"text"_s, {});
    ASSERT_TRUE(field) << "Mousepad shows no focused text";

    correct(*field, u"please call traxton about the plan"_s, {4, 7, u"Thraxton"_s}, u"call Thraxton about"_s);
    ASSERT_TRUE(test::waitUntil([] { return !learnedFor(u"Thraxton"_s).empty(); }, 40s)) << watchLog();
    const auto words = WordList::load();
    ASSERT_EQ(words.size(), 1u);
    EXPECT_TRUE(words[0].isAutomatic());
    const auto pairs = learnedFor(u"Thraxton"_s);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].heard, u"traxton"_s);
    EXPECT_EQ(pairs[0].written, u"Thraxton"_s);
}

TEST_F(LearningDesktop, TheReadbackLineShowsHowManyCharactersAreSelectedInMousepad)
{
    // The emoji is two units of the text but one character of the selection, as the system counts it.
    const auto opened = mousepadWith(u"selected.txt"_s, u"say hello \U0001F600x"_s);
    ASSERT_TRUE(opened);
    const ElementRef& source = opened->source;
    xdotool({u"key"_s, u"ctrl+End"_s});
    ASSERT_TRUE(test::waitUntil([&] { return accessibility.selectedCharacters(source) == 0; }, 20s));
    xdotool({u"key"_s, u"--delay"_s, u"60"_s, u"shift+Left"_s, u"shift+Left"_s});
    ASSERT_TRUE(test::waitUntil([&] { return accessibility.selectedCharacters(source) == 2; }, 20s))
        << accessibility.selectedCharacters(source).value_or(-1);

    const Readback::Services services{&desktop, &accessibility, &accessibility};
    const QString line = Readback::body(services, native(opened->field), u"x"_s, 0);
    EXPECT_TRUE(line.contains(u" caret=10+2 "_s)) << line.toStdString();
}

TEST_F(LearningDesktop, AFieldThatCannotBeReadSaysWhyAsTheAccessibilityBusAnswered)
{
    const auto opened = mousepadWith(u"why.txt"_s, u"say hello there"_s);
    ASSERT_TRUE(opened);
    const ElementRef& source = opened->source;
    ASSERT_EQ(accessibility.characters(source), 15);
    const auto why = [](const auto& reading) { return reading ? u"read"_s : reading.error(); };
    const auto readings = [&](const ElementRef& element) {
        const FieldText text = accessibility.read(element, 1000);
        return QStringList{text.kind == FieldText::Kind::text ? u"read"_s : text.why,
                           why(accessibility.characters(element)), why(accessibility.caretCharacter(element)),
                           why(accessibility.stretch(element, 0, 3))}
            .join(u' ');
    };

    // The application holds no text of its own: each reading finds none, whatever error its toolkit answers with.
    EXPECT_EQ(readings({source.bus, u"/org/a11y/atspi/accessible/root"_s}), u"none none none none"_s);
    // An element the app no longer has.
    const QString gone = u"err:org.freedesktop.DBus.Error.UnknownObject"_s;
    EXPECT_EQ(readings({source.bus, u"/org/a11y/atspi/accessible/gone"_s}),
              QStringList({gone, gone, gone, gone}).join(u' '));
    // An app that stopped answering: each reading waits out its time-out and says so.
    const auto front = desktop.frontWindow();
    ASSERT_TRUE(front && front->pid > 0);
    ASSERT_EQ(::kill(front->pid, SIGSTOP), 0);
    const QString stopped = readings(source);
    // The focused field whose text cannot be read is still where the text is, not looked for elsewhere.
    const QString via = accessibility.textSource(source).second;
    ::kill(front->pid, SIGCONT);
    EXPECT_EQ(via, u"self"_s);
    const QString noReply = u"err:org.freedesktop.DBus.Error.NoReply"_s;
    EXPECT_EQ(stopped, QStringList({noReply, noReply, noReply, noReply}).join(u' '));
    EXPECT_TRUE(test::waitUntil([&] { return accessibility.characters(source) == 15; }, 20s));
}

TEST_F(LearningDesktop, ANameCorrectedAtTheTopOfALongDocumentIsLearned)
{
    // Far longer than the watch reads whole, so it follows the paste by stretches around it.
    QString document = u"\n"_s;
    while (document.size() < 3 * PasteWatch::valueLimit)
        document += u"Nothing in this line is dictated; it is only here to make the document long.\n"_s;
    dir.write(u"long.txt"_s, document.toUtf8());
    Shown editor(u"mousepad"_s, {dir.file(u"long.txt"_s)}, dir.path());
    activate(u"mousepad"_s);
    const auto field = target(u"text"_s, u"only here to make"_s);
    ASSERT_TRUE(field) << "Mousepad shows no focused text";

    correct(*field, u"please call traxton about the plan"_s, {4, 7, u"Thraxton"_s}, u"call Thraxton about"_s);
    ASSERT_TRUE(test::waitUntil([] { return !learnedFor(u"Thraxton"_s).empty(); }, 40s)) << watchLog();
    EXPECT_EQ(learnedFor(u"Thraxton"_s).at(0).heard, u"traxton"_s);
}

TEST_F(LearningDesktop, ANameCorrectedAfterADocumentWithEmojiGrewTooLongToReadWholeIsLearned)
{
    // Read whole with the paste in it, until the person types past the limit; each emoji is two units of the
    // whole text but one character of the stretches the follow then goes on by.
    QString document = u"\n"_s;
    const QString line = u"Nothing here is dictated 😀🎉 it only makes the document long.\n"_s;
    while (document.size() + line.size() < PasteWatch::valueLimit - 60)
        document += line;
    document += QString(PasteWatch::valueLimit - 60 - document.size(), u'.');
    dir.write(u"emoji.txt"_s, document.toUtf8());
    Shown editor(u"mousepad"_s, {dir.file(u"emoji.txt"_s)}, dir.path());
    activate(u"mousepad"_s);
    const auto field = target(u"text"_s, u"only makes the document"_s);
    ASSERT_TRUE(field) << "Mousepad shows no focused text";

    const QString text = u"please call traxton about the plan"_s;
    paste(text, *field);
    ASSERT_TRUE(test::waitUntil([&] { return fieldText(native(*field)).startsWith(text); }, 20s));
    xdotool({u"key"_s, u"ctrl+End"_s});
    xdotool({u"type"_s, u"--delay"_s, u"20"_s, QString(40, u'z') + u" more words typed at the end"_s});
    ASSERT_TRUE(test::waitUntil([&] { return fieldText(native(*field)).size() > PasteWatch::valueLimit; }, 20s));
    // Back to the paste at the top, and "traxton" corrected once the field is read by stretches.
    xdotool({u"key"_s, u"ctrl+Home"_s});
    for (int i = 0; i < 12; ++i)
        xdotool({u"key"_s, u"--delay"_s, u"60"_s, u"Right"_s});
    for (int i = 0; i < 7; ++i)
        xdotool({u"key"_s, u"--delay"_s, u"40"_s, u"Delete"_s});
    xdotool({u"type"_s, u"--delay"_s, u"80"_s, u"Thraxton"_s});
    ASSERT_TRUE(
        test::waitUntil([&] { return fieldText(native(*field)).startsWith(u"please call Thraxton about"_s); }, 20s));
    ASSERT_TRUE(test::waitUntil([] { return !learnedFor(u"Thraxton"_s).empty(); }, 40s)) << watchLog();
    EXPECT_EQ(learnedFor(u"Thraxton"_s).at(0).heard, u"traxton"_s);
}

TEST_F(LearningDesktop, APossessiveCorrectedInAChromiumTextAreaAfterAnEmojiKeepsThePossessive)
{
    const auto keldra = WordList::add(u"Keldra"_s);
    ASSERT_TRUE(keldra);
    const auto servedAndShown = chromium(u"<textarea autofocus rows=5 cols=60 "
                                         u"onfocus=\"this.selectionStart=this.selectionEnd=this.value.length\">"
                                         u"😀 note: </textarea>"_s);
    const auto field = target(u"entry"_s, u"😀 note: "_s);
    ASSERT_TRUE(field) << "Chromium shows no focused entry";
    ASSERT_TRUE(fieldText(native(*field)).startsWith(u"😀 note: "_s));

    correct(*field, u"I gave it to kelldras brother today"_s, {3, 8, u"Keldra's"_s}, u"to Keldra's brother"_s);
    ASSERT_TRUE(test::waitUntil([] { return !learnedFor(u"Keldra"_s).empty(); }, 40s)) << watchLog();
    const auto pairs = learnedFor(u"Keldra"_s);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].heard, u"kelldras"_s);
    EXPECT_EQ(pairs[0].written, u"Keldra's"_s);
    EXPECT_EQ(WordList::load().size(), 1u);
}

} // namespace

namespace {

TEST_F(LearningDesktop, ARichEditorShowsItsParagraphsAsTextAndTheCorrectionIsLearned)
{
    const auto keldra = WordList::add(u"Keldra"_s);
    ASSERT_TRUE(keldra);
    const auto servedAndShown =
        chromium(u"<div contenteditable id=e style=\"width:30em;height:8em\"><p>😀 first line</p><p>note: </p></div>"
                 u"<script>const e=document.getElementById('e');e.focus();const r=document.createRange();"
                 u"r.selectNodeContents(e.lastChild);r.collapse(false);getSelection().removeAllRanges();"
                 u"getSelection().addRange(r);</script>"_s);
    // The editor's own text holds an object character for each paragraph; the reader writes them out, each
    // paragraph on a line of its own as the editor shows them.
    const auto field = target({}, u"first line"_s);
    ASSERT_TRUE(field) << "Chromium shows no focused editor with its paragraphs";
    EXPECT_EQ(fieldText(native(*field)), u"😀 first line\nnote:"_s);

    correct(*field, u"we met kelldra today"_s, {2, 7, u"Keldra"_s}, u"met Keldra today"_s);
    ASSERT_TRUE(test::waitUntil([] { return !learnedFor(u"Keldra"_s).empty(); }, 40s)) << watchLog();
    EXPECT_EQ(learnedFor(u"Keldra"_s).at(0).heard, u"kelldra"_s);
}

} // namespace
