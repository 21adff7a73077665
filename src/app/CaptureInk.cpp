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

} // namespace

bool CaptureInk::hasMarks(const Path& dir) { return InkCapture::shared().hasMarks(dir); }

void CaptureInk::waitUntilIdle(const Path& dir)
{
    // A still that never comes must not hold the take's words back for good: after the bound the take goes on
    // with the stills that were written.
    if (!InkCapture::shared().waitUntilIdle(dir).wait(stillsBound))
        Log::write(
            QStringLiteral("ink: stills of %1 still pending; going on without them").arg(Paths::lastComponent(dir)));
}

Result<int> CaptureInk::apply(const Path& dir, double zeroHost, const QString& app, double duration,
                              const QString& startedAt)
{
    return InkTake::apply(dir, zeroHost, app, duration, startedAt);
}

bool CaptureInk::finishSession(const Path& dir) { return SessionFinish::finish(dir, m_text, m_video); }

bool CaptureInk::writePage(const Path& dir) { return RecordingPage::write(dir); }

} // namespace tolva
