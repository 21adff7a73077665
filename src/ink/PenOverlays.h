#pragma once

#include "base/Geometry.h"
#include "base/Paths.h"
#include "ink/InkCapture.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolva {

class DrawView;
class OverlayWindow;
class ScreenCapture;

/// The pen overlays of all screens and the pen's road: it routes the pen to the overlay under the pointer,
/// hands every finished stroke to the ink capture and ties the ink's life to the capture's. Main thread only.
class PenOverlays final : public QObject {
    Q_OBJECT
public:
    explicit PenOverlays(ScreenCapture& screen);
    ~PenOverlays() override;

    // What the pen needs of the capture; unset, no capture runs.
    std::function<std::optional<Path>()> takeDir;
    std::function<bool()> isCapturing;
    std::function<bool()> continuesTake;
    std::function<void()> inkActivity;

    /// Replaces all overlay windows, one per screen.
    void buildOverlays();
    void screensChanged() { buildOverlays(); }

    void penBegin(Point p);
    void penMove(Point p);
    void penEnd();
    void penUndo();
    void penClear();

    /// The fade setting changed: every stroke's hold counts from now.
    void fadeSettingChanged();
    /// Clears the ink of every overlay.
    void clearAll();
    [[nodiscard]] std::vector<uint32_t> inkWindowIDs() const;

    /// The capture entered its starting state; `continues` when it resumes a paused take.
    void takeStarting(bool continues);
    /// The capture left the recording state.
    void takeEnded();

    [[nodiscard]] const std::vector<std::unique_ptr<OverlayWindow>>& overlays() const { return m_overlays; }

private:
    void commitStroke();

    ScreenCapture& m_screen;
    std::vector<std::unique_ptr<OverlayWindow>> m_overlays;
    QPointer<DrawView> m_penView;
    std::vector<QPointer<DrawView>> m_penViews;
    std::optional<Path> m_penTakeDir;
    uint64_t m_lastCommitted = 0;
    // The strokes of this stretch that the ink capture kept, oldest first: undo and clear take back exactly these.
    struct Kept {
        uint64_t record = 0; // the annotation log's identity of the stroke
        InkStrokeId stroke;
    };
    std::vector<Kept> m_stretch;
};

} // namespace tolva
