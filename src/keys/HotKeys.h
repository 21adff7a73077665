#pragma once

#include "base/Lifetime.h"
#include "keys/ShortcutPress.h"
#include "platform/KeyEvents.h"
#include "settings/KeyCombo.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolva {

/// The system-wide shortcuts: the tap shortcut (hot key 4), which starts and stops a capture, and the hold
/// shortcut (hot key 5), which captures while it is held. Each press and release becomes a verdict of its press
/// machine on the main thread, handed on through the callbacks. Also the two hints the key taps ask for.
class HotKeys {
public:
    static constexpr int dictateId = 4;
    static constexpr int holdId = 5;

    explicit HotKeys(KeyEvents& events);
    ~HotKeys();
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;

    // Set on the main thread at launch and called there.
    /// A tap: start or stop a capture (source: the shortcut).
    std::function<void()> onToggle;
    /// A hold began: start a capture with the sphere shown at once.
    std::function<void()> onHoldDown;
    std::function<void(HoldEnd)> onHoldUp;
    /// Whether a capture runs.
    std::function<bool()> isCapturing;
    /// Whether the capture controller is idle; the hints are shown only then.
    std::function<bool()> isIdle;
    /// Shows a notice on the sphere, styled as an error or not.
    std::function<void(const QString& text, bool error)> showNotice;

    /// (Re)registers the shortcuts from the settings. Returns at once; a combination that another program holds is
    /// logged, and said when it was chosen, once the answer comes.
    void bindHotKeys();
    /// Removes both registrations; a hold in progress goes on as a tapped capture.
    void unbindHotKeys();
    /// The held-alone hint, at most three times in all.
    void heldAlone();
    /// The secure input notice, at most once in ten minutes.
    void secureBlocked();

private:
    void bind(int id, const KeyCombo& combo, bool say);
    void registered(int id, const KeyCombo& combo, bool say, const Result<void>& done);
    void hotKey(int id, bool pressed, double time, bool secure);

    KeyEvents& m_events;
    bool m_dictateBound = false;
    bool m_holdBound = false;
    uint64_t m_binding = 0;
    ShortcutPress m_shortcutPress{false};
    ShortcutPress m_holdPress{true};
    std::optional<double> m_secureNoticeShown;
    Lifetime m_life;
};

} // namespace tolva
