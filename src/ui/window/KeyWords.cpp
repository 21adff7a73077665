/*
 * Turns the key settings into key caps, and caps into text, so the window names the keys as they
 * are set now. The caps for starting fall back from the hold key to the dictation shortcut, and
 * `startLine` builds its sentence from that same result.
 */
#include "ui/window/KeyWords.h"

#include "settings/KeyCombo.h"
#include "settings/Settings.h"

#include <QStringList>

#include <limits>

namespace tolva::KeyWords {

std::optional<KeyCap::Key> holdCap(HoldKey key)
{
    switch (key) {
    case HoldKey::fn: return KeyCap::Key::rightCtrl();
    case HoldKey::option: return KeyCap::Key::alt();
    case HoldKey::command: return KeyCap::Key::super();
    case HoldKey::shortcut:
    case HoldKey::off: break;
    }
    return std::nullopt;
}

KeyCap::Key drawCap(DrawKey key)
{
    switch (key) {
    case DrawKey::control: return KeyCap::Key::ctrl();
    case DrawKey::option: return KeyCap::Key::alt();
    case DrawKey::command: return KeyCap::Key::super();
    case DrawKey::shift: return KeyCap::Key::shift();
    }
    return KeyCap::Key::ctrl();
}

std::optional<KeyCap::Key> penKey(int64_t code)
{
    // Tested before the cast, which would wrap: -1 and 4294967296 give no cap, while 4294967295
    // still passes.
    if (code < 0 || code > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return KeyCap::Key::key(static_cast<uint32_t>(code));
}

namespace {

std::vector<KeyCap::Key> withPen(const PenKeys& pen, int64_t code)
{
    std::vector<KeyCap::Key> keys{drawCap(pen.modifier)};
    // A code outside the range leaves the pen key's cap standing alone in the list.
    if (auto key = penKey(code))
        keys.push_back(*key);
    return keys;
}

} // namespace

std::vector<KeyCap::Key> undoKeys(const PenKeys& pen) { return withPen(pen, pen.undo); }

std::vector<KeyCap::Key> clearKeys(const PenKeys& pen) { return withPen(pen, pen.clear); }

std::vector<KeyCap::Key> startKeys()
{
    if (auto cap = holdCap(Settings::holdKey()))
        return {*cap};
    return KeyCap::Key::keys(Settings::shortcut(Shortcut::dictate));
}

QString written(const std::vector<KeyCap::Key>& keys)
{
    QStringList names;
    for (const KeyCap::Key& key : keys)
        names << key.name;
    return names.join(QStringLiteral(" + "));
}

QString startLine()
{
    // Off is settled first, since `startKeys` would otherwise offer the dictation shortcut for it,
    // as `holdCap` is empty for both.
    if (Settings::holdKey() == HoldKey::off)
        return QStringLiteral("Click the lumo and talk.");
    const QString verb = holdCap(Settings::holdKey()) ? QStringLiteral("Hold") : QStringLiteral("Press");
    return QStringLiteral("%1 %2 and talk, or click the lumo.").arg(verb, written(startKeys()));
}

} // namespace tolva::KeyWords
