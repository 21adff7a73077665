#pragma once

using Display = struct _XDisplay;

namespace tolva::XErrors {

/// Xlib's own handler ends the process on any error, and a window that another program closes at the wrong
/// moment gives one, as does a grab that another program holds. Our connections meet both, so on `display` such an
/// error only makes that one request fail, and is kept for `takeError`. Errors on other connections go to the
/// handler that was there before, when there was one. Returns `display`.
Display* survive(Display* display);
/// The first error on `display` since the last call, once the server has handled every request sent so far;
/// `Success` (0) when there was none.
[[nodiscard]] int takeError(Display* display);
/// Called before the connection is closed.
void forget(Display* display);

} // namespace tolva::XErrors
