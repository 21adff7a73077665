#pragma once

namespace tolva {

class Accessibility;
class AudioFiles;
class Clipboard;
class Desktop;
class Keystrokes;
class Microphone;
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
};

} // namespace tolva
