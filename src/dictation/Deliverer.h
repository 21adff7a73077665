#pragma once

#include "base/Paths.h"
#include "dictation/FieldReader.h"
#include "settings/TakeSettings.h"

#include <QList>

#include <functional>

namespace tolva {

/// The paste itself, and the copy.
class Deliverer {
public:
    virtual ~Deliverer() = default;
    /// Pastes `text`, then the mark images, into the field. `posted` runs on the main thread once the
    /// keystroke went out, `completion` on the main thread with the outcome and, unless the words landed, why not.
    virtual void deliver(const QString& text, const PasteField& field, const PasteKeys& keys, const QList<Path>& marks,
                         double controlWait, bool learn, std::function<void()> posted,
                         std::function<void(PasteOutcome, std::optional<PasteRefusal>)> completion) = 0;
    /// Shows the system's accessibility prompt once per run when the process lacks the permission.
    virtual void requestTrustOnce() = 0;
    /// Puts the text on the clipboard, with a picture of the marks of the folder `sheet` when given.
    virtual void copyTranscript(const QString& text, const std::optional<Path>& sheet) = 0;
};

} // namespace tolva
