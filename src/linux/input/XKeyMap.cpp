/*
 * Links stored key codes to the X keycodes of the connected keyboard and answers lookups from the
 * resulting tables. Loading takes a fixed list of key names, finds each among the keycodes the
 * server describes and records the pair in both directions, then reads the modifier role of each
 * key and the masks for Num Lock, Alt and Super. The lookups only read what loading left, so it
 * has to come first: until then the zero-filled table answers keycode 0 for a stored code below
 * 256.
 */
#include "linux/input/XKeyMap.h"

#include "platform/KeyEvents.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstring>
#include <string_view>

namespace tolva {
namespace {

// The names are tried in order, and an unset second one is null, which the search skips. Code 42
// takes BKSL where the keyboard has it and AC12 only otherwise.
struct Position {
    int64_t stored;
    const char* names[2];
};

// The stored key codes by the name of their position on the keyboard. The right Ctrl key stands for Fn.
constexpr Position positions[] = {
    {0, {"AC01"}},          {1, {"AC02"}},   {2, {"AC03"}},   {3, {"AC04"}},   {4, {"AC06"}},   {5, {"AC05"}},
    {6, {"AB01"}},          {7, {"AB02"}},   {8, {"AB03"}},   {9, {"AB04"}},   {10, {"LSGT"}},  {11, {"AB05"}},
    {12, {"AD01"}},         {13, {"AD02"}},  {14, {"AD03"}},  {15, {"AD04"}},  {16, {"AD06"}},  {17, {"AD05"}},
    {18, {"AE01"}},         {19, {"AE02"}},  {20, {"AE03"}},  {21, {"AE04"}},  {22, {"AE06"}},  {23, {"AE05"}},
    {24, {"AE12"}},         {25, {"AE09"}},  {26, {"AE07"}},  {27, {"AE11"}},  {28, {"AE08"}},  {29, {"AE10"}},
    {30, {"AD12"}},         {31, {"AD09"}},  {32, {"AD07"}},  {33, {"AD11"}},  {34, {"AD08"}},  {35, {"AD10"}},
    {36, {"RTRN"}},         {37, {"AC09"}},  {38, {"AC07"}},  {39, {"AC11"}},  {40, {"AC08"}},  {41, {"AC10"}},
    {42, {"BKSL", "AC12"}}, {43, {"AB08"}},  {44, {"AB10"}},  {45, {"AB06"}},  {46, {"AB07"}},  {47, {"AB09"}},
    {48, {"TAB"}},          {49, {"SPCE"}},  {50, {"TLDE"}},  {51, {"BKSP"}},  {53, {"ESC"}},   {54, {"RWIN", "RMTA"}},
    {55, {"LWIN", "LMTA"}}, {56, {"LFSH"}},  {57, {"CAPS"}},  {58, {"LALT"}},  {59, {"LCTL"}},  {60, {"RTSH"}},
    {61, {"RALT"}},         {63, {"RCTL"}},  {64, {"FK17"}},  {65, {"KPDL"}},  {67, {"KPMU"}},  {69, {"KPAD"}},
    {71, {"NMLK"}},         {72, {"VOL+"}},  {73, {"VOL-"}},  {74, {"MUTE"}},  {75, {"KPDV"}},  {76, {"KPEN"}},
    {78, {"KPSU"}},         {79, {"FK18"}},  {80, {"FK19"}},  {81, {"KPEQ"}},  {82, {"KP0"}},   {83, {"KP1"}},
    {84, {"KP2"}},          {85, {"KP3"}},   {86, {"KP4"}},   {87, {"KP5"}},   {88, {"KP6"}},   {89, {"KP7"}},
    {90, {"FK20"}},         {91, {"KP8"}},   {92, {"KP9"}},   {96, {"FK05"}},  {97, {"FK06"}},  {98, {"FK07"}},
    {99, {"FK03"}},         {100, {"FK08"}}, {101, {"FK09"}}, {103, {"FK11"}}, {105, {"FK13"}}, {106, {"FK16"}},
    {107, {"FK14"}},        {109, {"FK10"}}, {111, {"FK12"}}, {113, {"FK15"}}, {114, {"INS"}},  {115, {"HOME"}},
    {116, {"PGUP"}},        {117, {"DELE"}}, {118, {"FK04"}}, {119, {"END"}},  {120, {"FK02"}}, {121, {"PGDN"}},
    {122, {"FK01"}},        {123, {"LEFT"}}, {124, {"RGHT"}}, {125, {"DOWN"}}, {126, {"UP"}},
};

// Meta counts as option beside Alt, and Hyper as command beside Super. Any other symbol, such as
// the ISO_Level3_Shift that AltGr usually carries, gives no role.
XKeyMap::Role roleOfSymbol(KeySym sym)
{
    switch (sym) {
    case XK_Shift_L:
    case XK_Shift_R: return XKeyMap::Role::shift;
    case XK_Control_L: return XKeyMap::Role::control;
    case XK_Control_R: return XKeyMap::Role::function;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return XKeyMap::Role::option;
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R: return XKeyMap::Role::command;
    default: return XKeyMap::Role::none;
    }
}

} // namespace

void XKeyMap::load(Display* display)
{
    // -1 means that no key was found, because 0 would pass the range check in keycodeFor. The
    // reset also drops what an earlier load found on another keyboard.
    m_keycodes.fill(-1);
    for (int code = 0; code < 256; ++code) {
        m_stored[static_cast<size_t>(code)] = InputEvent::unmappedKeyCode + code;
        m_roles[static_cast<size_t>(code)] = Role::none;
    }

    // Without a keyboard description the defaults above stay in force, and only the masks at the
    // end are filled.
    if (XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd)) {
        if (XkbGetNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, keyboard) == Success && keyboard->names &&
            keyboard->names->keys) {
            auto nameOf = [&](int code) {
                // A name of four characters fills its field and has no terminator, so the length
                // must be bounded: "AC01" uses all four bytes, "TAB" ends at a null.
                const char* raw = keyboard->names->keys[code].name;
                return std::string_view(raw, strnlen(raw, XkbKeyNameLength));
            };
            // The keyboard may list a wanted name only as an alias, in which case the search must
            // use the real one: where LWIN stands for LMTA, LMTA is looked up. A name that is no
            // alias is returned as it is.
            auto realName = [&](std::string_view name) -> std::string_view {
                for (int i = 0; i < keyboard->names->num_key_aliases; ++i) {
                    const XkbKeyAliasRec& alias = keyboard->names->key_aliases[i];
                    if (std::string_view(alias.alias, strnlen(alias.alias, XkbKeyNameLength)) == name)
                        return {alias.real, strnlen(alias.real, XkbKeyNameLength)};
                }
                return name;
            };
            for (const Position& position : positions) {
                for (const char* wanted : position.names) {
                    if (!wanted || m_keycodes[static_cast<size_t>(position.stored)] >= 0)
                        continue;
                    const std::string_view name = realName(wanted);
                    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
                        if (nameOf(code) == name) {
                            m_keycodes[static_cast<size_t>(position.stored)] = static_cast<int16_t>(code);
                            m_stored[static_cast<size_t>(code)] = position.stored;
                            break;
                        }
                    }
                }
            }
        }
        // Roles come from the first group's unshifted symbol, so they do not depend on which
        // layout is active.
        for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
            m_roles[static_cast<size_t>(code)] =
                roleOfSymbol(XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0));
        }
        XkbFreeKeyboard(keyboard, 0, True);
    }
    m_numLock = XkbKeysymToModifiers(display, XK_Num_Lock);
    // A mask of 0 means the keymap binds the symbol to no modifier, and maskOf would then silently
    // lose it, hence the usual Mod1 and Mod4. Num Lock needs no such fallback, since 0 adds
    // nothing to a mask.
    m_alt = XkbKeysymToModifiers(display, XK_Alt_L);
    if (m_alt == 0)
        m_alt = Mod1Mask;
    m_super = XkbKeysymToModifiers(display, XK_Super_L);
    if (m_super == 0)
        m_super = Mod4Mask;
}

std::optional<uint8_t> XKeyMap::keycodeFor(int64_t stored) const
{
    if (stored >= 0 && stored < 256 && m_keycodes[static_cast<size_t>(stored)] >= 0)
        return static_cast<uint8_t>(m_keycodes[static_cast<size_t>(stored)]);
    // Undoes the default set by load: a nameless key with keycode 200 is stored as the base plus
    // 200 and comes back as 200.
    if (stored >= InputEvent::unmappedKeyCode && stored < InputEvent::unmappedKeyCode + 256)
        return static_cast<uint8_t>(stored - InputEvent::unmappedKeyCode);
    return std::nullopt;
}

int64_t XKeyMap::storedFor(uint8_t keycode) const { return m_stored[keycode]; }

uint64_t XKeyMap::flagOf(Role role)
{
    switch (role) {
    case Role::none: return 0;
    case Role::shift: return InputEvent::shift;
    case Role::control: return InputEvent::control;
    case Role::option: return InputEvent::option;
    case Role::command: return InputEvent::command;
    case Role::function: return InputEvent::function;
    }
    return 0;
}

unsigned XKeyMap::maskOf(uint64_t flag) const
{
    unsigned mask = 0;
    if (flag & InputEvent::shift)
        mask |= ShiftMask;
    // Both Ctrl keys raise the same X modifier, so a mask cannot tell control from function; only
    // the key's role can.
    if (flag & (InputEvent::control | InputEvent::function))
        mask |= ControlMask;
    if (flag & InputEvent::option)
        mask |= m_alt;
    if (flag & InputEvent::command)
        mask |= m_super;
    return mask;
}

} // namespace tolva
