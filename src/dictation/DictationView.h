#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolva {

/// What the controller shows on the lumo, and the lumo's buttons that reach the controller. Main thread.
class DictationView {
public:
    virtual ~DictationView() = default;
    struct Agent {
        QString id;
        QString label;
    };
    struct Callbacks {
        std::function<void()> onPointerUp, onResume, onCopy, onCancel, onSave, onPaste, onSecondaryClick;
        std::function<void(const QString& agentID)> onSend;
    };
    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual void present() = 0;
    virtual void speaking() = 0;
    /// A level from 0 to 1, shown only while speaking.
    virtual void setLevel(double level) = 0;
    virtual void processing() = 0;
    virtual void rest() = 0;
    /// The chooser row: the agents, the paste label (none offers "Save"), resume, and the paste-or-save button.
    virtual void chooser(const QList<Agent>& agents, const std::optional<QString>& paste, bool resume, bool check) = 0;
    virtual void announce(const QString& text, bool error) = 0;
    /// Spoken to a screen reader only.
    virtual void say(const QString& text, bool urgent) = 0;

    /// ((clamp((dB + 46) / 26, 0, 1)) ^ 0.75
    [[nodiscard]] static double speechLevel(double db);
};

} // namespace tolva
