#include "shaping/ShapeWorkers.h"

#include <QThreadPool>

namespace tolva::ShapeWorkers {
namespace {

// Enough for every request a few takes can have open at once; idle workers go after half a minute.
constexpr int mostWorkers = 16;

QThreadPool& pool()
{
    // Never destroyed: work may still end while static objects go away.
    static auto* workers = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(mostWorkers);
        made->setExpiryTimeout(30'000);
        return made;
    }();
    return *workers;
}

} // namespace

void run(std::function<void()> task) { pool().start(std::move(task)); }

void stop(int milliseconds) { (void)pool().waitForDone(milliseconds); }

} // namespace tolva::ShapeWorkers
