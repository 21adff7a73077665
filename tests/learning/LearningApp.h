#pragma once

// The running program learning from a person's corrections: a dictated sentence is pasted with a name misheard, and
// the person retypes the name in the editor.

#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"
#include "support/DesktopApp.h"
#include "support/Dictating.h"
#include "support/Person.h"
#include "support/Speaking.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace tolva::test {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

class LearningApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(onTestDesktop()) << "run this test through scripts/desktop";
        ASSERT_TRUE(writeVoiceClip(speech, u"Please send the report to Zorvath today."_s, u"kal16"_s));
    }

    using Lesson = std::pair<WordList::Word, WordRules::Learned>;

    /// Starts the program and an editor, dictates the sentence into it and corrects the misheard name to
    /// `written`, then waits until the correction is judged. Gives the one lesson, checked to be the name's
    /// spelling for the way it was misheard; nothing, with the test failed, when it did not come.
    std::optional<Lesson> learnFrom(const QString& written)
    {
        app.start();
        if (!app.waitForLog(u"speech: ready"_s, 1, 120s)) {
            ADD_FAILURE() << app.log().toStdString();
            return std::nullopt;
        }
        editor.emplace(note);
        if (!editor->focused()) {
            ADD_FAILURE() << "Mousepad never took the focus";
            return std::nullopt;
        }
        const QString misheard = dictateAndCorrect(*editor, written);
        if (misheard.isEmpty())
            return std::nullopt;
        // The follow ends a minute after the paste and the correction is judged.
        if (!app.waitForLog(u"dictionary: learned "_s, 1, 150s)) {
            ADD_FAILURE() << app.log().toStdString();
            return std::nullopt;
        }
        auto lesson = theLesson();
        if (lesson) {
            EXPECT_EQ(lesson->second.heard.toLower(), misheard.toLower());
            EXPECT_EQ(lesson->second.written, u"Zorvath"_s);
        }
        return lesson;
    }

    /// Says the sentence again until a take whose line passes `line` lands with the name as the person wrote it,
    /// by the dictionary's rules. The engine does not hear the name the same way every time, and only the ways
    /// the dictionary knows are rewritten: the learned one, and those the hearing test finds once the new word is
    /// in the list (it gives way to the takes, so it is let finish first). A take heard another way still is said
    /// again, up to three times. Gives the takes, the last the one that landed when one did.
    std::vector<Take> sayAgainUntil(const std::function<bool(const QString& line)>& line)
    {
        if (!app.waitForLog(u"dictionary: heard \"Zorvath\""_s, 1, 240s)) {
            ADD_FAILURE() << app.log().toStdString();
            return {};
        }
        return dictateUntil(app, speech, *editor, 2, 3, [&](const Take& take) { return landed(take, line); });
    }

    /// Whether the take's line passes `line` and the name in it was rewritten to "Zorvath".
    static bool landed(const Take& take, const std::function<bool(const QString& line)>& line)
    {
        return line(take.line) && std::any_of(take.edits.begin(), take.edits.end(),
                                              [](const QString& edit) { return edit.endsWith(u">Zorvath"_s); });
    }

    /// Dictates the sentence into the editor, waits until the paste watch has found it in the field, and retypes
    /// the misheard name as `written`, the way a person corrects it. Gives the misheard name.
    QString dictateAndCorrect(Editor& editor, const QString& written)
    {
        const auto first = dictateLine(app, speech, editor, 1);
        if (!first) {
            ADD_FAILURE() << app.log().toStdString();
            return {};
        }
        // Without the name in the dictionary the engine writes it as it hears it, which is not how it is spelled.
        const QRegularExpression said(u"report to (\\w+) today\\.$"_s);
        const QString misheard = said.match(first->line).captured(1);
        if (misheard.isEmpty() || misheard == u"Zorvath"_s) {
            ADD_FAILURE() << first->line.toStdString();
            return {};
        }
        // The watch reads the field after the paste: once the later readback saw the paste there, the watch has
        // found it too, and the person may edit it.
        const bool found = waitUntil(
            [&] {
                for (const QString& line : app.log().split(u'\n'))
                    if (line.contains(u"readback: +3s paste=1 "_s))
                        return line.contains(u" found=exact"_s);
                return false;
            },
            30s);
        if (!found || app.log().contains(u"learning: paste=1 ended"_s)) {
            ADD_FAILURE() << app.log().toStdString();
            return {};
        }
        // The caret stands after "today."; it goes back before " today.", and the name is erased and retyped.
        for (int i = 0; i < 7; ++i)
            EXPECT_TRUE(xdotool({u"key"_s, u"--delay"_s, u"40"_s, u"Left"_s}));
        for (qsizetype i = 0; i < misheard.size(); ++i)
            EXPECT_TRUE(xdotool({u"key"_s, u"--delay"_s, u"40"_s, u"BackSpace"_s}));
        EXPECT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"80"_s, written}));
        QString text;
        if (!waitUntil([&] { return (text = editor.text()).contains(u"report to "_s + written + u" today"_s); }, 30s)) {
            ADD_FAILURE() << text.toStdString();
            return {};
        }
        return misheard;
    }

    /// The one word the dictionary holds, which must be the name, and the one pair it learned; nothing, with the
    /// test failed, otherwise.
    static std::optional<std::pair<WordList::Word, WordRules::Learned>> theLesson()
    {
        const auto words = WordList::load();
        if (words.size() != 1 || words[0].word != u"Zorvath"_s) {
            ADD_FAILURE() << words.size() << " words, the first " << (words.empty() ? "" : words[0].word.toStdString());
            return std::nullopt;
        }
        const auto entries = WordRules::load().words;
        const auto entry = entries.find(words[0].id);
        if (entry == entries.end() || !entry->second.learned || entry->second.learned->size() != 1) {
            ADD_FAILURE() << "no single learned pair for the name";
            return std::nullopt;
        }
        return std::pair{words[0], entry->second.learned->at(0)};
    }

    TempDir dir;
    const Path speech = dir.file(u"speech.wav"_s);
    const Path note = dir.file(u"note.txt"_s);
    DesktopApp app;
    std::optional<Editor> editor;
};

} // namespace tolva::test
