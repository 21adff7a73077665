#pragma once

namespace tolva {

class Accessibility;
class AudioFiles;
class Clipboard;
class Compositing;
class Desktop;
class InputShape;
class Keystrokes;
class Microphone;
class MotionPreference;
class Opener;
class Permissions;
class Trash;

/// The system services Tolva uses, in its own terms. `app/` makes the real ones at start-up and hands them to
/// the components that need them; tests hand in fakes. Each service is a small interface in this folder and is
/// implemented in linux/, one subfolder per service.
struct Platform {
    Trash* trash = nullptr;
    Opener* opener = nullptr;
    Microphone* microphone = nullptr;
    AudioFiles* audioFiles = nullptr;
    /// The window in front, the other apps' accessibility trees, the clipboard and posted keys: what reading the
    /// focus and pasting use.
    Desktop* desktop = nullptr;
    Accessibility* accessibility = nullptr;
    Clipboard* clipboard = nullptr;
    Keystrokes* keystrokes = nullptr;
    Permissions* permissions = nullptr;
    /// What the floating panels ask of the display, and the person's wish for less motion, which every
    /// animation asks before it moves.
    Compositing* compositing = nullptr;
    InputShape* inputShape = nullptr;
    MotionPreference* motion = nullptr;
};

} // namespace tolva
