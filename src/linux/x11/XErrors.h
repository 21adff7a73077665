#pragma once

using Display = struct _XDisplay;

namespace tolva::XErrors {

/// Xlib's own handler ends the process on any error, and a window that another program closes at the wrong
/// moment gives one. Our connections ask about windows that come and go, so on `display` such an error only makes
/// that one answer fail. Errors on other connections go to the handler that was there before, when there was one.
/// Returns `display`.
Display* survive(Display* display);
/// Called before the connection is closed.
void forget(Display* display);

} // namespace tolva::XErrors
