// A capture folder as other recorders and agents may leave it: meta.json, transcript.json, session.json,
// delivered.json and shape.json, read by the index, the clean-up's records and the agents' helper.
#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "cleanup/CleanupRecords.h"
#include "helpers/tolva/CaptureReport.h"
#include "library/CaptureIndex.h"
#include "records/CaptureMeta.h"
#include "records/SessionManifest.h"
#include "records/Transcript.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>

using namespace tolva;

namespace {

/// What the agents' helper prints reaches a terminal: it must hold no control character but line ends and tabs,
/// in UTF-8 neither the C0 nor the C1 range.
bool printable(const char* text, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            return false;
        if (c == 0xC2 && i + 1 < size && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static FILE* nowhere = std::fopen("/dev/null", "w");
    // The images a mark may name, so that the report prints their paths.
    static const bool images = [] {
        QDir(fuzz::folder()).mkpath(QStringLiteral("annotations"));
        for (const char* name : {"annotations/a01.png", "annotations/a01-clean.png", "annotations/a01-window.jpg"})
            fuzz::put(QString::fromLatin1(name), "image");
        return true;
    }();
    (void)images;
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
    char* printed = nullptr;
    std::size_t printedSize = 0;
    FILE* report = open_memstream(&printed, &printedSize);
    (void)helper::printCapture(folder, report, nowhere);
    std::fclose(report);
    const bool clean = printable(printed, printedSize);
    const QString shown = QString::fromUtf8(printed, static_cast<qsizetype>(printedSize));
    std::free(printed);
    fuzz::check(clean, "the report for an agent's terminal holds no control characters");
    bool formatFree = true;
    for (const char32_t u : shown.toUcs4())
        formatFree = formatFree && QChar::category(u) != QChar::Other_Format;
    fuzz::check(formatFree, "the report holds no bidirectional or other format characters");

    const QJsonObject meta = QJsonDocument::fromJson(files[0]).object();
    const QString audio = CaptureMeta::audioFile(meta);
    fuzz::check(!audio.contains(u'/') && audio != u".." && audio.endsWith(QLatin1String(".m4a")),
                "the audio file named by meta.json stays inside the folder");
    return 0;
}
