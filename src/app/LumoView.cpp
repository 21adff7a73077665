/*
 * Forwards the dictation controller's calls to one VoiceSphere and hands it the controller's
 * callbacks, so that clicks travel back without passing through this class. The sphere is held by
 * reference and must outlive the view. Plain booleans become the sphere's named enums on the way.
 */
#include "app/LumoView.h"

#include "ui/lumo/VoiceSphere.h"

namespace tolva {

void LumoView::setCallbacks(Callbacks callbacks)
{
    // Each handler is overwritten, even by one that the caller left empty.
    m_lumo.onPointerUp = std::move(callbacks.onPointerUp);
    m_lumo.onResume = std::move(callbacks.onResume);
    m_lumo.onCopy = std::move(callbacks.onCopy);
    m_lumo.onCancel = std::move(callbacks.onCancel);
    m_lumo.onSave = std::move(callbacks.onSave);
    m_lumo.onPaste = std::move(callbacks.onPaste);
    m_lumo.onSecondaryClick = std::move(callbacks.onSecondaryClick);
    m_lumo.onSend = std::move(callbacks.onSend);
}

void LumoView::present() { m_lumo.present(); }
void LumoView::speaking() { m_lumo.speaking(); }
void LumoView::setLevel(double level) { m_lumo.setLevel(static_cast<float>(level)); }
void LumoView::processing() { m_lumo.processing(); }
void LumoView::rest() { m_lumo.rest(); }

void LumoView::chooser(const QList<Agent>& agents, const std::optional<QString>& paste, bool resume, bool check)
{
    // The agents keep their order, and only id and label go along.
    std::vector<ChooserAgent> offered;
    for (const Agent& agent : agents)
        offered.push_back({agent.id, agent.label});
    m_lumo.chooser(std::move(offered), paste, resume ? VoiceSphere::Offer::yes : VoiceSphere::Offer::no,
                   check ? VoiceSphere::Offer::yes : VoiceSphere::Offer::no);
}

void LumoView::announce(const QString& text, bool error)
{
    m_lumo.announce(text, error ? VoiceSphere::Notice::error : VoiceSphere::Notice::ordinary);
}

void LumoView::say(const QString& text, bool urgent)
{
    m_lumo.say(text, urgent ? VoiceSphere::Urgency::urgent : VoiceSphere::Urgency::polite);
}

} // namespace tolva
