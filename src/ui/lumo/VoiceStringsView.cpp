/*
 * Shows a particle layer without its shell while running and hides it otherwise. The layer's kind
 * and visibility change together, and the level is passed to the layer and read back from its
 * field.
 */
#include "ui/lumo/VoiceStringsView.h"

#include "ui/lumo/SphereLayerView.h"

namespace tolva {

VoiceStringsView::VoiceStringsView(QWidget* parent) : QWidget(parent), m_light(new SphereLayerView(this))
{
    setFixedSize(sizeHint());
    m_light->field().drawsShell = false;
    m_light->setKind(ParticleField::Kind::rest);
    m_light->hide();
}

void VoiceStringsView::resizeEvent(QResizeEvent*) { m_light->setGeometry(rect()); }

void VoiceStringsView::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    m_light->setKind(running ? ParticleField::Kind::speak : ParticleField::Kind::rest);
    m_light->setVisible(running);
    // Drops the last level, so the next run does not start from it.
    if (!running)
        m_light->setLevel(0);
}

void VoiceStringsView::setLevel(double level) { m_light->setLevel(level); }

double VoiceStringsView::level() const { return m_light->field().level; }

} // namespace tolva
