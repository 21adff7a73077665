// A capture folder as other recorders and agents may leave it: meta.json, transcript.json, session.json,
// delivered.json and shape.json, read by the index, the clean-up's records and the agents' helper.
#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "cleanup/CleanupRecords.h"
#include "helpers/tolva/CaptureReport.h"
#include "library/CaptureIndex.h"
#include "records/DictationMeta.h"
#include "records/SessionManifest.h"
#include "records/Transcript.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static FILE* nowhere = std::fopen("/dev/null", "w");
    const auto files = fuzz::parts(fuzz::bytes(data, size), 5);
    fuzz::put(QStringLiteral("meta.json"), files[0]);
    fuzz::put(QStringLiteral("transcript.json"), files[1]);
    fuzz::put(QStringLiteral("session.json"), files[2]);
    fuzz::put(QStringLiteral("delivered.json"), files[3]);
    fuzz::put(QStringLiteral("shape.json"), files[4]);
    const Path& folder = fuzz::folder();

    (void)CaptureIndex::read(folder, [](const Path& f) { return Cleanup::pastedText(f); });
    (void)Transcript::read(folder);
    (void)SessionManifest::read(folder);
    (void)Cleanup::heard(folder);
    (void)Cleanup::isNote(folder);
    (void)Cleanup::deliveredText(folder);
    (void)helper::printCapture(folder, nowhere, nowhere);

    const QJsonObject meta = QJsonDocument::fromJson(files[0]).object();
    const QString audio = DictationMeta::audioFile(meta);
    fuzz::check(!audio.contains(u'/') && audio != u".." && audio.endsWith(QLatin1String(".m4a")),
                "the audio file named by meta.json stays inside the folder");
    return 0;
}
