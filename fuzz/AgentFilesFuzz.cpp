// The files beside a capture that agents and other programs may write: an agent's wake record in the listener
// folder, and a capture's meta.json, claim.json and the app's mark, as the agents' helper judges them.
#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "agents/Agents.h"
#include "agents/CaptureSeal.h"
#include "helpers/tolva/Claims.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <QDir>

#include <cstdio>

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static FILE* nowhere = std::fopen("/dev/null", "w");
    static const Path library = [] {
        static SettingsStore store(Paths::join(fuzz::folder(), QStringLiteral("settings.json")));
        SettingsStore::overrideStandard(&store);
        const Path path = Paths::join(fuzz::folder(), QStringLiteral("library"));
        Settings::setSaveDirPath(path);
        QDir().mkpath(Paths::join(path, QStringLiteral(".listeners")));
        QDir().mkpath(Paths::join(path, QStringLiteral("2025-03-07_091502.tolva")));
        return path;
    }();
    const auto files = fuzz::parts(fuzz::bytes(data, size), 4);
    fuzz::put(QStringLiteral("library/.listeners/agent.wake"), files[0]);
    fuzz::put(QStringLiteral("library/2025-03-07_091502.tolva/meta.json"), files[1]);
    fuzz::put(QStringLiteral("library/2025-03-07_091502.tolva/claim.json"), files[2]);
    fuzz::put(QStringLiteral("library/2025-03-07_091502.tolva/") + QLatin1String(CaptureSeal::filename), files[3]);

    (void)Agents::lastWake(QStringLiteral("agent"));
    (void)Agents::live();
    // This installation never made a key here, so no mark can hold: whatever the files say, nothing is handed over.
    helper::Claims claims(library, {QStringLiteral("agent"), QStringLiteral("Agent"), QString(), QString()}, nowhere);
    fuzz::check(claims.claimWaiting().isEmpty(), "only what the app marked reaches an agent");
    return 0;
}
