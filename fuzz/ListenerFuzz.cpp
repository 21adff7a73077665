// The listener folder's registrations are written by the agents' helpers, one per agent.
#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "agents/ListenerFiles.h"

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::put(QStringLiteral("agent.json"), fuzz::bytes(data, size).toByteArray());
    const auto row = ListenerFiles::Row::read(Paths::join(fuzz::folder(), QStringLiteral("agent.json")));
    if (row) {
        (void)row->present();
        (void)row->isForeign();
        // The files an agent's id names stay in the listener folder, whatever the id holds.
        const QString stem = ListenerFiles::stem(row->id);
        fuzz::check(!stem.contains(u'/') && stem != u"." && stem != u"..", "an agent's files stay in the folder");
    }
    (void)ListenerFiles::rows(fuzz::folder());
    return 0;
}
