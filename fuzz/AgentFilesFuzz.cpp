// The files beside a capture that agents and other programs may write: an agent's wake record in the listener
// folder, and a capture's meta.json, claim.json and the app's marks, as the agents' helper judges them; and the
// words a mark carries, as the helper would print them.
#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "agents/Agents.h"
#include "agents/CaptureSeal.h"
#include "helpers/tolva/CaptureReport.h"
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
    const auto files = fuzz::parts(fuzz::bytes(data, size), 6);
    const QString capture = QStringLiteral("library/2025-03-07_091502.tolva/");
    fuzz::put(QStringLiteral("library/.listeners/agent.wake"), files[0]);
    fuzz::put(capture + QStringLiteral("meta.json"), files[1]);
    fuzz::put(capture + QStringLiteral("claim.json"), files[2]);
    fuzz::put(capture + QLatin1String(CaptureSeal::filename), files[3]);
    fuzz::put(capture + QLatin1String(CaptureSeal::madeFile), files[4]);

    (void)Agents::lastWake(QStringLiteral("agent"));
    (void)Agents::live();
    // This installation never made a key here, so no mark can hold: whatever the files say, nothing is handed over.
    const Path folder = Paths::join(library, QStringLiteral("2025-03-07_091502.tolva"));
    fuzz::check(!CaptureSeal::marked(folder) && !CaptureSeal::wasRecorded(folder), "no mark holds without the key");
    helper::Claims claims(library, {QStringLiteral("agent"), QStringLiteral("Agent"), QString(), QString()}, nowhere);
    const int handed = claims.deliverWaiting([](const Path&, const HandedWords&) { return true; });
    fuzz::check(handed == 0, "only what the app marked reaches an agent");
    // What a mark carries, once its digest held, is printed from its bytes alone.
    if (const auto words = HandedWords::decode(files[5]))
        (void)helper::printHanded(folder, *words, nowhere);
    return 0;
}
