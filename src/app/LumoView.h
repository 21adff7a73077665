#pragma once

#include "dictation/DictationView.h"

namespace tolva {

class VoiceSphere;

/// The dictation controller's view: the lumo's modes, level, chooser and notices, and its buttons.
class LumoView final : public DictationView {
public:
    explicit LumoView(VoiceSphere& lumo) : m_lumo(lumo) {}

    void setCallbacks(Callbacks callbacks) override;
    void present() override;
    void speaking() override;
    void setLevel(double level) override;
    void processing() override;
    void rest() override;
    void chooser(const QList<Agent>& agents, const std::optional<QString>& paste, bool resume, bool check) override;
    void announce(const QString& text, bool error) override;
    void say(const QString& text, bool urgent) override;

private:
    VoiceSphere& m_lumo;
};

} // namespace tolva
