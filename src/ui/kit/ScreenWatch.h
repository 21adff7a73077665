#pragma once

#include <functional>

class QObject;

namespace tolva {

/// Follows the screens for as long as `context` lives: `changed` runs when a screen is added, moved or resized,
/// `removed` when one goes. Both run on `context`'s thread. A screen added later is followed as well.
void followScreens(QObject* context, const std::function<void()>& changed, const std::function<void()>& removed);

} // namespace tolva
