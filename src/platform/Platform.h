#pragma once

namespace tolva {

class AudioFiles;
class Microphone;
class Opener;
class Trash;

/// The system services Tolva uses, in its own terms. `app/` makes the real ones at start-up and hands them to
/// the components that need them; tests hand in fakes. Each service is a small interface in this folder and is
/// implemented in linux/, one subfolder per service.
struct Platform {
    Trash* trash = nullptr;
    Opener* opener = nullptr;
    Microphone* microphone = nullptr;
    AudioFiles* audioFiles = nullptr;
};

} // namespace tolva
