/*
 * Holds the rules for putting words into the app in front to tables of cases: whether to paste or
 * refuse, which elements take text, when ink stills may follow, and which selection and chord an
 * app gets. The decision rows start from `clean()`, facts that lead to a paste, and change a few
 * of them, so the reason that comes back shows which rule fired and, where several could, which
 * came first. All of it works on plain values, so no window, clipboard or keyboard is touched.
 */
#include "insertion/InsertMethod.h"
#include "insertion/PasteRoute.h"

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::InsertMethod;

namespace {

/// Facts under which everything is fine: same app, window and element, a text field, keys up.
Facts clean()
{
    Facts f;
    f.ownPid = 10;
    // The `key` and `now` values start out equal and the pid differs from `ownPid`; a row makes a
    // focus rule fire by pulling one pair apart.
    f.keyPid = f.nowPid = 20;
    f.keyWindow = f.nowWindow = 7;
    f.originalElementKnown = f.currentElementKnown = f.elementsEqual = true;
    f.input = InputKind::text;
    return f;
}

// Breaks many rules at once, so that a row can show one rule beating the rest. The own pid, 10, is
// in neither `keyPid` nor `nowPid`, so the row has to put it there itself.
Facts everythingWrong()
{
    Facts f = clean();
    f.secureDown = f.secureNow = f.knownSecureField = f.appChanged = true;
    f.nowPid = 30;
    f.keyWindow.reset();
    f.elementsEqual = false;
    f.input = InputKind::page;
    f.modifiersUp = f.clipboardSnapshotOK = false;
    return f;
}

} // namespace

TEST(InsertMethod, TheFirstMatchingRuleDecides)
{
    struct Case {
        const char* name;
        std::function<void(Facts&)> change;
        const char* expected;
    };
    // Where a row breaks two rules, its expected reason fixes their order: the own app before
    // everything, a password field before a change of app, a settled page before keys still held.
    // An element known on one side only is no proof of a change and still pastes.
    const Case cases[] = {
        {"clean", [](Facts&) {}, "paste"},
        {"own app in front now beats every other rule",
         [](Facts& f) {
             // Replaces the clean facts as a whole, so the own pid has to be set after it, not
             // before.
             f = everythingWrong();
             f.nowPid = f.ownPid;
         },
         "self"},
        {"own app at the snapshot", [](Facts& f) { f.keyPid = f.ownPid; }, "self"},
        {"secure input", [](Facts& f) { f.secureNow = true; }, "secure-input"},
        {"password field", [](Facts& f) { f.knownSecureField = true; }, "secure"},
        {"password field beats another app",
         [](Facts& f) {
             f.knownSecureField = true;
             f.nowPid = 99;
         },
         "secure"},
        {"another app came and went", [](Facts& f) { f.appChanged = true; }, "focus-app-changed"},
        {"pid changed with both windows unknown",
         [](Facts& f) {
             // With neither window known there are no ids to compare, and the pid alone has to
             // show that the focus moved.
             f.nowPid = 99;
             f.keyWindow.reset();
             f.nowWindow.reset();
         },
         "focus-app-changed"},
        {"window unreadable now", [](Facts& f) { f.nowWindow.reset(); }, "window-unavailable"},
        {"another window", [](Facts& f) { f.nowWindow = 8; }, "focus-window-changed"},
        {"another element", [](Facts& f) { f.elementsEqual = false; }, "focus-element-changed"},
        {"element known only at the snapshot", [](Facts& f) { f.currentElementKnown = f.elementsEqual = false; },
         "paste"},
        {"element known only now", [](Facts& f) { f.originalElementKnown = f.elementsEqual = false; }, "paste"},
        {"settled page", [](Facts& f) { f.input = InputKind::page; }, "no-input-page"},
        {"settled non-text", [](Facts& f) { f.input = InputKind::notText; }, "no-input"},
        {"non-text while the tree wakes",
         [](Facts& f) {
             // `notText` counts against the paste only once the wake has settled: the input that
             // gave `no-input` in the row before lets the paste through here.
             f.input = InputKind::notText;
             f.wakeSettled = false;
         },
         "paste"},
        {"settled page with keys down",
         [](Facts& f) {
             f.input = InputKind::page;
             f.modifiersUp = false;
         },
         "no-input-page"},
        {"waking page with keys down",
         [](Facts& f) {
             // Differs from the row before only in the wake. The page no longer decides, so the
             // keys still held become the reason.
             f.input = InputKind::page;
             f.modifiersUp = false;
             f.wakeSettled = false;
         },
         "modifiers-timeout"},
        {"unknown element", [](Facts& f) { f.input = InputKind::unknown; }, "paste"},
        {"clipboard unsaved", [](Facts& f) { f.clipboardSnapshotOK = false; }, "pasteboard-unsnapshotable"},
    };
    for (const Case& c : cases) {
        // Starts from clean facts for each row, so that no change carries over to the next.
        Facts f = clean();
        c.change(f);
        EXPECT_EQ(decide(f).reason(), QString::fromUtf8(c.expected)) << c.name;
        // `isPaste` has to agree with the reason in every row. The `std::string` makes this a
        // comparison of text; two `const char*` would compare addresses.
        EXPECT_EQ(decide(f).isPaste(), std::string(c.expected) == "paste") << c.name;
    }
}

TEST(InsertMethod, ClassifiesElementsByRoleAndEditableState)
{
    struct Case {
        const char* role;
        bool editable;
        bool insideWeb;
        InputKind expected;
    };
    // The role alone does not settle it. `section` is text when editable and `notText` when it is
    // not, inside a page; `terminal` is text without being editable. A plain `text` that can't be
    // edited gives `unknown`, not `notText`, which matters because `decide` still pastes into an
    // unknown input.
    const Case cases[] = {
        {"", false, false, InputKind::unknown},
        {"unknown", true, false, InputKind::unknown},
        {"entry", true, false, InputKind::text},
        {"text", true, false, InputKind::text},
        {"password text", true, false, InputKind::text}, // secure, which the snapshot tells apart
        {"terminal", false, false, InputKind::text},
        {"entry", true, true, InputKind::text},   // a web page's text field
        {"section", true, true, InputKind::text}, // a content-editable region
        {"document web", false, false, InputKind::page},
        {"document web", true, false, InputKind::text},
        {"section", false, true, InputKind::notText}, // page content that takes no text
        {"push button", false, true, InputKind::notText},
        {"text", false, false, InputKind::unknown}, // a label has the text interface too
        {"label", false, false, InputKind::unknown},
        {"push button", false, false, InputKind::notText},
        {"menu item", false, false, InputKind::notText},
        {"desktop frame", false, false, InputKind::notText},
        {"frame", false, false, InputKind::unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inputKind({QString::fromUtf8(c.role), c.editable, c.insideWeb}), c.expected)
            << c.role << " editable=" << c.editable << " web=" << c.insideWeb;
}

TEST(InsertMethod, PacesTheInkStillsAfterTheWords)
{
    // The limit is inclusive: 4.0 still pastes, 4.01 is too late.
    EXPECT_EQ(inkStep(2, 4.0, true), InkStep::paste());
    EXPECT_EQ(inkStep(2, 4.01, true), InkStep::skip(QStringLiteral("too-late")));
    EXPECT_EQ(inkStep(2, 0.1, false), InkStep::skip(QStringLiteral("target-moved")));
    // At 9.0 both reasons to skip hold, and the moved target is the one reported.
    EXPECT_EQ(inkStep(2, 9.0, false), InkStep::skip(QStringLiteral("target-moved")));
    // A first argument of 0 gives `done` even though the target has moved, so that check comes
    // before the others.
    EXPECT_EQ(inkStep(0, 0.1, false), InkStep::done());
    EXPECT_TRUE(inkMayPaste(InputKind::text));
    // Stricter than for the words, which `decide` does paste into an unknown input.
    EXPECT_FALSE(inkMayPaste(InputKind::unknown));
    EXPECT_EQ(stopRoute(Decision::paste()), StopRoute::paste);
    EXPECT_EQ(stopRoute(Decision::copy(PasteRefusal::noInput)), StopRoute::pause);
}

TEST(PasteRoute, TerminalsGetTheirOwnChordAndSelection)
{
    struct Case {
        const char* wmClass;
        bool terminalRole;
        PasteRoute expected;
    };
    // Either the class or the role flag makes a terminal: `SomeNewTerminal` gets Ctrl+Shift+V from
    // the flag alone. The xterm classes come before the flag, so `UXTerm` keeps the primary
    // selection and Shift+Insert although its flag is true.
    const Case cases[] = {
        {"Mousepad", false, {Selection::clipboard, PasteChord::ctrlV}},
        {"Chromium", false, {Selection::clipboard, PasteChord::ctrlV}},
        {"Xfce4-terminal", false, {Selection::clipboard, PasteChord::ctrlShiftV}},
        {"kitty", false, {Selection::clipboard, PasteChord::ctrlShiftV}},
        {"SomeNewTerminal", true, {Selection::clipboard, PasteChord::ctrlShiftV}},
        {"XTerm", false, {Selection::primary, PasteChord::shiftInsert}},
        {"UXTerm", true, {Selection::primary, PasteChord::shiftInsert}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasteRoute::forApp(QString::fromUtf8(c.wmClass), c.terminalRole), c.expected) << c.wmClass;
}

TEST(PasteRoute, ATerminalGetsNoLineBreaksOrControls)
{
    // A shell may run a line as soon as its line break arrives, so `ls\nrm -rf ~` has to become
    // one line. A run of breaks and tabs shrinks to one space, and none is left at the end:
    // `one\r\n\ttwo\n` gives `one two`. Escape, bell, C1, DEL and direction marks are dropped, but
    // the printable rest of a sequence stays, as `[31m` does. Umlauts and an emoji made of two
    // UTF-16 units pass unchanged.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"list the files", u"list the files"},
        {u"ls\nrm -rf ~", u"ls rm -rf ~"},
        {u"one\r\n\ttwo\n", u"one two"},
        {u"colour \x1b[31mred\x07 \x1b]0;title\x07", u"colour [31mred ]0;title"},
        {u"C1 \u009b2J and DEL \x7f", u"C1 2J and DEL"},
        {u"\u202Eevil\u202C \u2066x\u2069 \u200Fy", u"evil x y"},
        {u"Gr\u00fc\u00dfe \U0001F389 stay", u"Gr\u00fc\u00dfe \U0001F389 stay"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(PasteRoute::forTerminal(QString::fromUtf16(in)), QString::fromUtf16(out))
            << QString::fromUtf16(in).toStdString();
    EXPECT_TRUE((PasteRoute{Selection::primary, PasteChord::shiftInsert}).reachesTerminal());
    EXPECT_FALSE((PasteRoute{Selection::clipboard, PasteChord::ctrlV}).reachesTerminal());
}

TEST(InsertMethod, PasswordPromptsAreKnownByTheirWindowClass)
{
    // Suffixes such as `-qt` or `-agent-1` and a capital first letter must not hide a prompt,
    // while an ordinary editor or terminal must not be taken for one.
    const struct {
        const char* wmClass;
        const char* wmInstance;
        bool prompt;
    } cases[] = {
        {"Pinentry-gtk-2", "pinentry-gtk-2", true},
        {"pinentry-qt", "pinentry-qt", true},
        {"Polkit-gnome-authentication-agent-1", "polkit-gnome-authentication-agent-1", true},
        {"Lxpolkit", "lxpolkit", true},
        {"Ssh-askpass", "ssh-askpass", true},
        {"Ksshaskpass", "ksshaskpass", true},
        {"Gcr-prompter", "gcr-prompter", true},
        {"", "pinentry", true},
        {"Mousepad", "mousepad", false},
        {"XTerm", "xterm", false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InsertMethod::isPasswordPrompt(QString::fromUtf8(c.wmClass), QString::fromUtf8(c.wmInstance)),
                  c.prompt)
            << c.wmClass;
}
