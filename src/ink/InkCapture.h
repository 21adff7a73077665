#pragma once

#include "base/Geometry.h"
#include "base/Paths.h"
#include "base/Task.h"
#include "ink/InkFile.h"
#include "ink/StrokeRecord.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tolva {

class ScreenCapture;

/// One screen as the ink sees it.
struct InkScreen {
    Rect frame;           // screen points, y up from the primary screen's bottom left
    uint32_t display = 0; // a number that names the screen while it is connected
    double scale = 1;     // device pixels per point
};

/// Names one stroke handed to the capture, so that exactly that stroke can be taken back later.
struct InkStrokeId {
    QString take; // the take folder's path
    int serial = 0;
    friend bool operator==(const InkStrokeId&, const InkStrokeId&) = default;
};

/// The one photographer of ink strokes: for every stroke of a take it takes two stills of the windows under it,
/// off the main thread, and lists the stroke in the take's ink.json once they are written. Main thread only,
/// except `waitUntilIdle`.
class InkCapture {
public:
    [[nodiscard]] static InkCapture& shared();

    /// Set at launch.
    void setScreenCapture(ScreenCapture* screen) { m_screen = screen; }
    std::function<std::vector<InkScreen>()> screens; // primary first; the app's screens when unset
    std::function<uint32_t()> sphereWindowID;
    std::function<std::vector<uint32_t>()> inkWindowIDs;
    std::function<void(const QString& text, bool error)> showNotice;

    [[nodiscard]] std::set<uint32_t> skipping() const;

    /// A new take begins: forgets the current take and drops the takes that have no still pending.
    void begin();
    /// Starts the stills under a finished stroke; the identity names it for `takeBack`, none when it is not kept.
    std::optional<InkStrokeId> strokeEnded(const StrokeRecord& record, const std::optional<Path>& takeDir);
    /// Takes back exactly the stroke `id`, listed or still in flight, and deletes its stills.
    void takeBack(const InkStrokeId& id);
    /// Takes back the latest stroke of the current take.
    void undoLast();
    /// Takes back every stroke of the current take.
    void clearAll();
    [[nodiscard]] bool hasMarks(const Path& dir);
    /// Runs `body` once no take has a still pending (at once when none has).
    void whenIdle(std::function<void()> body);
    /// Done once the stills of the take in `dir` are written; with no folder, those of every take. Any thread.
    [[nodiscard]] Task<bool> waitUntilIdle(const std::optional<Path>& dir);

    /// For tests: how many stills are being taken now.
    [[nodiscard]] int pendingStills() const;

private:
    struct Take;
    struct Recent {
        std::vector<uint32_t> ids;
        double end = 0;
        uint32_t display = 0;
    };
    struct StillResult {
        bool ok = false;
        std::optional<std::array<int64_t, 4>> windowRect;
    };
    /// The windows a stroke's stills show; `desktop` when it was drawn over the desktop alone.
    struct Under {
        std::vector<uint32_t> ids;
        bool desktop = false;
    };
    /// What one stroke's stills are taken of, and where they are written.
    struct StillShot {
        Path dir;
        Rect area; ///< the screen, in the window system's points
        std::array<int64_t, 2> pixels{};
        Under under;
        std::vector<uint32_t> ink; ///< the ink windows, left out of the clean still
        QString still, clean;
    };

    Take& takeFor(const Path& dir);
    [[nodiscard]] std::optional<InkScreen> screenOf(const StrokeRecord& record,
                                                    const std::vector<InkScreen>& all) const;
    /// The windows under the stroke; a stroke soon after the take's last one on the same screen keeps its windows.
    [[nodiscard]] Under windowsUnder(Take& take, const StrokeRecord& record, const InkScreen& screen,
                                     double primaryHeight) const;
    /// Off the main thread: takes and writes the two stills.
    [[nodiscard]] static StillResult takeStills(ScreenCapture& capture, const StillShot& shot);
    void finish(const std::shared_ptr<Take>& take, int serial, int epoch, const StrokeRecord& record,
                const InkScreen& screen, const std::array<int64_t, 2>& pixels, const StillResult& result);
    void removeStills(const Take& take, int serial);
    [[nodiscard]] std::vector<InkScreen> screenList() const;

    ScreenCapture* m_screen = nullptr;
    std::map<QString, std::shared_ptr<Take>> m_takes;
    std::shared_ptr<Take> m_current;
    std::vector<std::function<void()>> m_idleWaiters;
    bool m_warned = false;
};

} // namespace tolva
