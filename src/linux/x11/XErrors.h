#pragma once

namespace tolva::XErrors {

/// Xlib's own handler ends the process on any error, and a window that another program closes at the wrong
/// moment gives one. Our connections ask about windows that come and go, so such errors only make that one
/// answer fail. Called by every component that opens a display with Xlib.
void survive();

} // namespace tolva::XErrors
