#pragma once

#include "base/Paths.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QWidget;

namespace tolva {

enum class ShapeModel;
class GatheringLumo;
class LocalModel;
class PaletteButton;

class Permissions;

/// The first-run guide in its own window: the permissions and the speech model, a first talk, a first drawing,
/// and the choice of a shaping model. It resumes where it was left and is done once finished, closed or
/// skipped.
class Onboarding : public QObject {
    Q_OBJECT
public:
    enum class Step { permissions, talk, draw, shape };
    [[nodiscard]] static QString rawValue(Step step);
    [[nodiscard]] static std::optional<Step> stepFromRawValue(QStringView raw);

    /// A capture's change as the guide cares about it.
    enum class CaptureChange { starting, other };

    /// Where a take lands while the guide is in front: its own field for a talk, its own picture for a drawing.
    struct Landing {
        bool pastes = false;
        std::function<void(const QString& text, const QList<Path>& marks)> land;
    };

    /// The speech model's preparation; reports progress from 0 to 1 and a line of status, then done or an error.
    struct SpeechPreparation {
        std::function<void(std::function<void(double progress, const QString& status)> progress,
                           std::function<void(const QString& error)> finished)>
            prepare;
    };

    /// The single guide, made on first use.
    [[nodiscard]] static Onboarding& shared();
    /// Tests make their own.
    Onboarding();
    ~Onboarding() override;

    void setPermissions(Permissions* permissions) { m_permissions = permissions; }
    void setSpeechPreparation(SpeechPreparation preparation) { m_speech = std::move(preparation); }
    /// The store of the shaping model on this computer, which the model step downloads; `engineChanged` runs
    /// after a shaping model was chosen.
    void setLocalModel(LocalModel* model, std::function<void()> engineChanged);

    /// Called when the person asks to change keys.
    std::function<void()> onOpenShortcuts;
    /// Takes the lumo into the guide's window while it shows its steps (`host` is where it sits, `clicks` says
    /// whether a click on it starts a capture), and lets it go again (`host` null) when the window hides.
    std::function<void(QWidget* host, std::function<bool()> clicks)> dockLumo;
    /// The docked lumo's particle clock, from which its farewell at the guide's end moves on.
    std::function<double()> lumoClock;

    /// The launch entry: missing permissions alone once the guide was done or captures exist, else the stored
    /// step.
    void showAtLaunch();
    /// Brings the guide forward when its window is visible.
    bool bringForwardIfOpen(const QString& reason);
    void captureChanged(CaptureChange change);
    /// The take's landing while the guide's window is in front on its talk or draw step, else none.
    [[nodiscard]] std::optional<Landing> ownStop() const;
    /// Whether a click on the lumo docked in the guide starts a capture: only on the talk and draw steps.
    [[nodiscard]] bool dockedClick() const;

    [[nodiscard]] QWidget* window() const { return m_window.get(); }
    [[nodiscard]] bool visible() const;
    [[nodiscard]] std::optional<Step> step() const { return m_step; }
    /// Shows only the permissions, for a person who has already been through the guide.
    [[nodiscard]] bool permissionsOnly() const { return m_permissionsOnly; }

    void show(Step step);
    /// Goes on to the next step, or finishes after the last.
    void advance();
    /// Ends the guide: it is done for good.
    void finish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* permissionsStep();
    QWidget* talkStep();
    QWidget* drawStep();
    QWidget* shapeStep();
    void refreshPermissions();
    void chooseShapeModel(ShapeModel model);
    /// The model's size, once known, and how its download goes.
    void showLocalModel();
    void learnLocalSize();
    void closed();
    void windowShown(bool shown);
    void gatherThenDock();
    /// Where the lumo docks, in the window.
    [[nodiscard]] QPointF dockCentre() const;
    void hideWindow();

    Permissions* m_permissions = nullptr;
    SpeechPreparation m_speech;
    std::unique_ptr<QWidget> m_window;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_permissionRows = nullptr;
    QLabel* m_speechLine = nullptr;
    QPlainTextEdit* m_talkField = nullptr;
    QLabel* m_talkNote = nullptr;
    QLabel* m_drawing = nullptr;
    QWidget* m_dockHost = nullptr;
    LocalModel* m_localModel = nullptr;
    std::function<void()> m_engineChanged;
    QLabel* m_localText = nullptr;
    QLabel* m_localStatus = nullptr;
    PaletteButton* m_localChoose = nullptr;
    PaletteButton* m_later = nullptr;
    std::optional<qint64> m_localSize;
    bool m_localChosen = false;
    bool m_docked = false;
    /// The opening, where the lumo's dots gather in the window before the lumo itself docks; once per launch.
    QPointer<GatheringLumo> m_gathering;
    bool m_opened = false;
    std::optional<Step> m_step;
    bool m_permissionsOnly = false;
    bool m_speechStarted = false;
    bool m_finishing = false;
    bool m_quitting = false;
};

} // namespace tolva
