#include "ui/window/KeyWords.h"

#include "settings/KeyCombo.h"
#include "settings/Settings.h"

#include <QStringList>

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
    if (Settings::holdKey() == HoldKey::off)
        return QStringLiteral("Click the lumo and talk.");
    const QString verb = holdCap(Settings::holdKey()) ? QStringLiteral("Hold") : QStringLiteral("Press");
    return QStringLiteral("%1 %2 and talk, or click the lumo.").arg(verb, written(startKeys()));
}

} // namespace tolva::KeyWords
