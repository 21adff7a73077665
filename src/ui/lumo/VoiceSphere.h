#pragma once

#include "platform/Platform.h"
#include "ui/lumo/ChooserRow.h"
#include "ui/lumo/NoticeBoard.h"
#include "ui/lumo/SphereMotion.h"
#include "ui/lumo/SpherePlacement.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QWidget;

namespace tolva {

class DisplaySleep;
class FindRing;
class HoverLabel;
class MotionPreference;
class PaletteMeter;
class PalettePanel;
class SphereContent;
class SphereLayerView;
class SphereShell;
class WindowPixels;
class WellButton;

/// The lumo: the small particle sphere that floats over every program in a panel of its own. It shows the state
/// of a capture (resting, listening, working, offering the chooser row), the input level, a hover hint or a
/// notice above itself, and turns clicks on itself into callbacks for the dictation controller. It never takes
/// the keyboard focus.
///
/// The class is split by concern: modes and the shape animation (VoiceSphere.cpp), the chooser row
/// (VoiceSphereChooser.cpp), notices and announcements (VoiceSphereNotices.cpp), and placement, parking and
/// docking (VoiceSpherePlacement.cpp).
class VoiceSphere : public QObject {
    Q_OBJECT
public:
    enum class Mode { rest, speaking, processing, chooser };
    enum class Offer { no, yes };
    enum class Notice { ordinary, error };
    enum class Urgency { polite, urgent };

    /// The lumo asks the platform's compositing, input shape and motion preference; without them it is cut to
    /// its shape and moves in full.
    explicit VoiceSphere(const Platform& platform = {});
    ~VoiceSphere() override;

    /// The lumo on screen, or nothing.
    [[nodiscard]] static VoiceSphere* presented();

    // Callbacks, set by the owner before `present()`.
    std::function<void()> onPointerDown;
    std::function<void()> onPointerUp; // a click: the sphere's main action
    std::function<void()> onPointerCancel;
    std::function<void()> onCopy;
    std::function<void()> onCancel;
    std::function<void(const QString& agentId)> onSend;
    std::function<void()> onPaste;
    std::function<void()> onSave;
    std::function<void()> onResume;
    std::function<void()> onSecondaryClick;

    // Modes.
    void present();
    void rest();
    void speaking();
    void processing();
    void chooser(std::vector<ChooserAgent> agents, std::optional<QString> paste, Offer resume, Offer check);
    /// The input level 0..1, taken only while speaking.
    void setLevel(float level);
    /// The level for a microphone power in dB: -46 dB and below give 0, -20 dB and above give 1.
    [[nodiscard]] static float speechLevel(float db);
    [[nodiscard]] Mode mode() const { return m_mode; }
    [[nodiscard]] quint32 windowID() const;
    [[nodiscard]] double particleClock() const;
    /// The hint shown over the resting sphere, which names the start key.
    [[nodiscard]] static QString restHint();

    // Notices and announcements.
    void announce(const QString& text, Notice notice);
    void say(const QString& text, Urgency urgency);
    [[nodiscard]] bool holdsNotice() const { return m_notices.holdsNotice(); }
    /// The person did something at `time` (seconds on the input events' monotonic clock).
    void personActed(double time);
    [[nodiscard]] std::optional<QString> noticeText() const { return m_notices.text(); }

    // Placement, parking and docking.
    void setParked(bool on, const std::optional<QString>& reason);
    [[nodiscard]] bool parked() const { return m_parked; }
    [[nodiscard]] bool parkedOut() const { return m_parkedOut; }
    void showRing();
    void dock(QWidget* host, std::function<bool()> clicks);
    void undock();
    [[nodiscard]] QString whereabouts() const;

    /// Keeps the panel above other floating windows (the ink overlay raises itself when it shows).
    void keepAbove();

    // What tests and the gallery look at.
    [[nodiscard]] PalettePanel* panel() const { return m_panel.get(); }
    [[nodiscard]] SphereShell* shell() const { return m_shell; }
    [[nodiscard]] HoverLabel* label() const { return m_label; }
    [[nodiscard]] const ChooserRow& chooserRow() const { return m_row; }
    [[nodiscard]] std::vector<WellButton*> rowButtons() const;
    [[nodiscard]] bool animating() const { return m_motionTimer.isActive(); }
    [[nodiscard]] bool gliding() const { return m_glideTimer.isActive(); }
    /// Whether any timer of the lumo runs (particles, meter, motion, glide, ring, parking delay).
    [[nodiscard]] bool anyTimerRuns() const;
    [[nodiscard]] QPointF anchor() const { return m_anchor; }
    [[nodiscard]] QPointF home() const { return m_home; }
    /// The screens as the lumo sees them; tests replace them to unplug one.
    static void setScreensSource(std::function<std::vector<SphereScreen>()> source);
    [[nodiscard]] static std::vector<SphereScreen> screens();
    /// Stops the particles while `displays` sleep and starts them again when they wake.
    void followDisplaySleep(DisplaySleep& displays);
    /// Puts the resting particles straight into the lumo's window through `pixels`, which outlives the lumo.
    void showFramesThrough(WindowPixels& pixels);
    /// Re-reads the screens after a change (a screen plugged in or out).
    void screensChanged();

private:
    // Modes (VoiceSphere.cpp).
    void apply(Mode mode, bool animate);
    void refreshLabel();
    void startMotion(double width, double height, bool showStack);
    void motionTick();
    void stopMotion();
    void applyBody();
    [[nodiscard]] bool reduceMotion() const;

    // Chooser (VoiceSphereChooser.cpp).
    void rebuildChooser();
    void clearStack();
    [[nodiscard]] double chooserWidth() const;
    void wellTapped(WellButton* button);
    /// Logs where each button of the row stands on the desktop, once the row has settled.
    void logRowPlaced() const;
    WellButton* addButton(const ChooserRow::Button& button);

    // Notices (VoiceSphereNotices.cpp).
    void clearNotice();
    void noticeGone();
    void flushSpeech();

    // Placement (VoiceSpherePlacement.cpp).
    void layoutPanel(double width, bool glide);
    [[nodiscard]] double labelSpan() const;
    void startGlide(const QRectF& frame);
    void glideTick();
    void settleHome();
    void syncParked(double delay);
    void goOut(const QString& line);
    void dragBegan();
    void dragMoved(QPointF pointer);
    void dragEnded();
    void layoutContent(double width);
    void reshape();
    [[nodiscard]] std::optional<QPointF> savedSpot() const;
    [[nodiscard]] QPointF freshHome() const;
    void saveSpot();
    void exposureChanged(bool exposed);

    bool eventFilter(QObject* watched, QEvent* event) override;

    Mode m_mode = Mode::rest;
    const MotionPreference* m_motionPreference;
    std::unique_ptr<PalettePanel> m_panel;
    SphereContent* m_content = nullptr;
    SphereShell* m_shell = nullptr;
    SphereLayerView* m_light = nullptr;
    QWidget* m_stack = nullptr;
    QHBoxLayout* m_stackLayout = nullptr;
    HoverLabel* m_label = nullptr;
    std::unique_ptr<PaletteMeter> m_meter;
    std::unique_ptr<FindRing> m_ring;

    ChooserRow m_row;
    std::optional<QString> m_hovered;
    bool m_hintWaits = false;
    double m_rowOpacity = 1;
    bool m_rowShown = false;

    NoticeBoard m_notices;
    QTimer m_noticeTimer;
    bool m_flushQueued = false;

    SphereMotion m_motion;
    QTimer m_motionTimer;
    QElapsedTimer m_motionClock;
    qint64 m_motionLast = 0;
    double m_shellWidth = 40;
    double m_shellHeight = 40;
    double m_labelCenter = 0;

    QPointF m_anchor;
    QPointF m_home;
    bool m_placed = false;
    bool m_dragging = false;
    std::optional<QPointF> m_dragPointerStart;
    std::optional<QPointF> m_dragAnchorStart;
    std::optional<QPointF> m_dragPointer;
    bool m_movedUnseen = false;
    QTimer m_glideTimer;
    QElapsedTimer m_glideClock;
    QRectF m_glideFrom;
    QRectF m_glideTo;
    bool m_parked = false;
    bool m_parkedOut = false;
    bool m_unaccountedOut = false; // the panel was found out of sight without being parked
    QTimer m_sightCheck;
    QTimer m_parkTimer;
    QPointer<QWidget> m_dockHost;
    std::function<bool()> m_dockedClicks;
};

} // namespace tolva
