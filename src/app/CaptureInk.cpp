#include "app/CaptureInk.h"

#include "base/Log.h"

#include "ink/InkCapture.h"
#include "ink/InkTake.h"
#include "ink/RecordingPage.h"
#include "ink/SessionFinish.h"

#include <chrono>

namespace tolva {
namespace {

constexpr std::chrono::seconds stillsBound{30};
constexpr std::chrono::milliseconds slice{50};

} // namespace

bool CaptureInk::hasMarks(const Path& dir) { return InkCapture::shared().hasMarks(dir); }

void CaptureInk::waitUntilIdle(const Path& dir)
{
    // The main thread answers; a still that never comes must not hold the take's words back for good, nor
    // a quit: after the bound, or once the app quits, the take goes on with the stills that were written.
    const Task<bool> idle = InkCapture::shared().waitUntilIdle(dir);
    const auto deadline = std::chrono::steady_clock::now() + stillsBound;
    while (!idle.wait(slice)) {
        if (m_quitting || std::chrono::steady_clock::now() >= deadline) {
            Log::write(QStringLiteral("ink: stills of %1 still pending; going on without them")
                           .arg(Paths::lastComponent(dir)));
            return;
        }
    }
}

Result<int> CaptureInk::apply(const Path& dir, double zeroHost, const QString& app, double duration,
                              const QString& startedAt)
{
    return InkTake::apply(dir, zeroHost, app, duration, startedAt);
}

bool CaptureInk::finishSession(const Path& dir) { return SessionFinish::finish(dir, m_text, m_video); }

bool CaptureInk::writePage(const Path& dir) { return RecordingPage::write(dir); }

} // namespace tolva
