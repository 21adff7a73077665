#pragma once

#include <QWidget>

namespace tolva {

class SphereLayerView;

/// A 140 × 40 strip of the 24 level strings without the lumo's body, for the main window's talking pill and
/// the settings page's sound check, which feed it from their own meter.
class VoiceStringsView : public QWidget {
    Q_OBJECT
public:
    explicit VoiceStringsView(QWidget* parent = nullptr);

    void setRunning(bool running);
    [[nodiscard]] bool isRunning() const { return m_running; }
    void setLevel(double level);
    [[nodiscard]] double level() const;
    [[nodiscard]] QSize sizeHint() const override { return {140, 40}; }
    [[nodiscard]] SphereLayerView* light() const { return m_light; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SphereLayerView* m_light;
    bool m_running = false;
};

} // namespace tolva
