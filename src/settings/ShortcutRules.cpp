/*
 * Decides whether a proposed chord or pen key may be recorded, and detects a modifier pressed and
 * released alone. The refusal functions keep no state: they compare the proposal with the settings
 * passed in and return the first clash, or nothing when it is acceptable. LoneModifier does keep
 * state between events, so flags() needs each modifier change, releases included, and keyDown()
 * the ordinary keys in between. The Key it yields is then translated by holdKey(), holdToCapture()
 * or drawKey(), which answer nothing for a modifier their setting does not accept.
 */
#include "settings/ShortcutRules.h"

#include <algorithm>

namespace tolva {
namespace ShortcutRules {

// The length is part of the return type, so adding a chord means changing the declaration as well.
const std::array<Chord, 16>& system()
{
    using namespace ModifierFlag;
    // The editing chords of every program here are the Ctrl ones; a terminal copies and pastes with Shift added.
    static const std::array<Chord, 16> chords{{{8, control},
                                               {9, control},
                                               {7, control},
                                               {6, control},
                                               {6, shift | control},
                                               {0, control},
                                               {12, control},
                                               {13, control},
                                               {4, control},
                                               {46, control},
                                               {48, control},
                                               {49, control},
                                               {43, control},
                                               {50, control},
                                               {8, shift | control},
                                               {9, shift | control}}};
    return chords;
}

Chord undo(const PenKeys& pen) { return {pen.undo, pen.modifier.flag()}; }
Chord clear(const PenKeys& pen) { return {pen.clear, pen.modifier.flag()}; }

std::optional<Refusal> startAndStop(const Chord& chord, bool functionKey, const PenKeys& pen)
{
    using namespace ModifierFlag;
    // Shift alone does not count as a modifier here: Shift with an ordinary key is refused as
    // bare, while a function key passes with no modifier at all.
    if (!(chord.modifiers & (control | option | command)) && !functionKey)
        return Refusal::bare;
    const auto& refused = system();
    // Equality needs the same key and exactly the same modifiers: {8, control} is refused here,
    // {8, control | option} is not.
    if (std::find(refused.begin(), refused.end(), chord) != refused.end())
        return Refusal::system;
    if (chord == undo(pen))
        return Refusal::undo;
    if (chord == clear(pen))
        return Refusal::clear;
    return std::nullopt;
}

std::optional<Refusal> penKey(int64_t keyCode, bool forUndo, const PenKeys& pen,
                              const std::optional<Chord>& startAndStop, const std::optional<Chord>& hold)
{
    // Only the other pen key is compared. With undo on 6 and clear on 8, proposing 8 for undo
    // gives Refusal::clear, while proposing 6 again is no clash.
    if (keyCode == (forUndo ? pen.clear : pen.undo))
        return forUndo ? Refusal::clear : Refusal::undo;
    // Pen keys are stored without a modifier, so the pen's current one is added before comparing
    // with full chords.
    const Chord proposed(keyCode, pen.modifier.flag());
    if (startAndStop && *startAndStop == proposed)
        return Refusal::startAndStop;
    if (hold && *hold == proposed)
        return Refusal::holdToCapture;
    return std::nullopt;
}

std::optional<Refusal> drawKey(DrawKey proposed, const PenKeys& pen, const std::optional<Chord>& startAndStop,
                               const std::optional<Chord>& hold)
{
    // Undo and clear share one modifier, so changing it moves both chords and both key codes must
    // be checked. With undo on 20 and a start chord of {20, option}, proposing option is refused;
    // a start chord of {20, option | shift} does not clash.
    auto clashes = [&](const std::optional<Chord>& chord) {
        return chord && chord->modifiers == proposed.flag() &&
               (chord->keyCode == pen.undo || chord->keyCode == pen.clear);
    };
    if (clashes(startAndStop))
        return Refusal::startAndStop;
    if (clashes(hold))
        return Refusal::holdToCapture;
    return std::nullopt;
}

} // namespace ShortcutRules

// Pressing Option makes it the candidate, and releasing it returns Key::option. If Shift joins in
// between, the count reaches 2 and spoils the attempt; the final release then returns nothing.
std::optional<LoneModifier::Key> LoneModifier::flags(uint64_t flags, int64_t keyCode)
{
    using namespace ModifierFlag;
    // Only an event of the Fn key itself tells whether Fn is down; the Fn bit of other events is not trusted.
    if (keyCode == 63 || keyCode == 179)
        fnDown = (flags & function) != 0;
    // The order must match the Key enum, because the index found below is cast to a Key.
    const std::array<bool, 5> now{fnDown, (flags & control) != 0, (flags & option) != 0, (flags & command) != 0,
                                  (flags & shift) != 0};
    const auto before = std::count(held.begin(), held.end(), true);
    const auto count = std::count(now.begin(), now.end(), true);
    held = now;
    // Requiring that nothing was held before keeps the modifier left over from a combination from
    // becoming a new candidate.
    if (count == 1 && before == 0) {
        candidate = static_cast<Key>(std::find(now.begin(), now.end(), true) - now.begin());
        spoiled = false;
        return std::nullopt;
    }
    if (count >= 2) {
        spoiled = true;
        return std::nullopt;
    }
    if (count == 1)
        return std::nullopt;
    // From here on no modifier is held. There is no candidate if, for instance, two modifiers went
    // down in a single event.
    if (!candidate)
        return std::nullopt;
    const Key alone = *candidate;
    // Cleared before the spoiled check, so neither a reported nor a spoiled press can be reported
    // by a later event.
    candidate.reset();
    if (spoiled)
        return std::nullopt;
    return alone;
}

void LoneModifier::keyDown()
{
    // Keys typed with no candidate need no mark, since the next lone press resets spoiled anyway.
    if (candidate)
        spoiled = true;
}

std::optional<HoldKey> LoneModifier::holdKey(Key key)
{
    switch (key) {
    case Key::fn: return HoldKey::fn;
    case Key::option: return HoldKey::option;
    case Key::command: return HoldKey::command;
    default: return std::nullopt;
    }
}

// Narrower than holdKey(): Option and Command are not accepted here.
std::optional<HoldKey> LoneModifier::holdToCapture(Key key)
{
    if (key == Key::fn)
        return HoldKey::fn;
    return std::nullopt;
}

std::optional<DrawKey> LoneModifier::drawKey(Key key)
{
    switch (key) {
    case Key::control: return DrawKey::control;
    case Key::option: return DrawKey::option;
    case Key::command: return DrawKey::command;
    case Key::shift: return DrawKey::shift;
    default: return std::nullopt;
    }
}

} // namespace tolva
