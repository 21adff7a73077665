#include "helpers/tolva/CaptureReport.h"

#include "agents/CaptureSeal.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Time.h"
#include "cleanup/CleanupRecords.h"
#include "records/CaptureMeta.h"
#include "records/SessionManifest.h"
#include "records/Transcript.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tolva::helper {
namespace {

/// Window titles, text read off the screen and the words of a capture come from files that other programs can
/// write, and reach the agent's terminal. Control characters, escape sequences among them, are shown as U+FFFD;
/// format characters (bidirectional overrides and isolates, zero-width ones) are dropped; and each line break is
/// followed by `indent`, so that no text can start a line that passes for one of the report's own.
QString printable(const QString& text, QStringView indent = u"    ")
{
    QString out;
    out.reserve(text.size());
    for (const char32_t u : text.toUcs4()) {
        if (u == U'\n' || u == 0x2028 || u == 0x2029) {
            out += QLatin1Char('\n');
            out += indent;
        } else if (u == U'\t') {
            out += QLatin1Char('\t');
        } else if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
            out += QChar(QChar::ReplacementCharacter);
        } else if (QChar::category(u) == QChar::Other_Format) {
            continue;
        } else {
            out += QString::fromUcs4(&u, 1);
        }
    }
    return out;
}

void put(FILE* out, const QString& line)
{
    std::fputs((printable(line) + QLatin1Char('\n')).toUtf8().constData(), out);
}

/// The words handed over, as one block: every line of it indented, so that it reads as the agent's input and
/// never as more of the report.
void putBlock(FILE* out, const QString& text, QStringView indent)
{
    std::fputs((indent.toString() + printable(text, indent) + QLatin1Char('\n')).toUtf8().constData(), out);
}

/// A time on the capture's clock as minutes and seconds with tenths: "1:04.5".
QString clock(double seconds)
{
    // A time read from a file is bounded before it becomes an integer; a day is far beyond any take.
    const double tenths = std::isfinite(seconds) && seconds > 0 ? std::round(std::min(seconds, 86400.0) * 10.0) : 0.0;
    const auto whole = static_cast<long long>(tenths);
    return QStringLiteral("%1:%2.%3").arg(whole / 600).arg((whole / 10) % 60, 2, 10, QLatin1Char('0')).arg(whole % 10);
}

/// An image a mark names, as a path an agent can open, when it stays inside the folder and exists.
std::optional<Path> image(const Path& folder, const std::optional<QString>& name)
{
    if (!name || name->isEmpty())
        return std::nullopt;
    auto path = Files::fileInside(folder, *name);
    if (!path || !Files::isFile(*path))
        return std::nullopt;
    return path;
}

/// Why a capture has no transcript, from its meta.json.
QString missingTranscript(const std::optional<QJsonObject>& meta)
{
    const auto status = meta ? Json::string(*meta, QLatin1String("transcript")) : std::nullopt;
    if (status == u"pending")
        return QStringLiteral("The transcript is not ready yet.");
    if (status == u"failed") {
        const auto why = Json::string(*meta, CaptureMeta::Key::transcriptError);
        return why && !why->isEmpty() ? QStringLiteral("The transcription failed: ") + *why
                                      : QStringLiteral("The transcription failed.");
    }
    if (status == u"unsupported")
        return QStringLiteral("No transcription engine was available for this capture.");
    if (status == u"off" || status == u"skipped")
        return QStringLiteral("This capture was not transcribed.");
    return QStringLiteral("This capture has no transcript.");
}

/// A locale or an engine is a short identifier ("en_US", "parakeet"); anything else is not printed as one.
bool isShortIdentifier(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._@+-]{0,63}$"));
    return shape.match(text).hasMatch();
}

/// The lines that open a report: which capture, where, when it started and how long it is. The start is
/// printed only when it is an ISO date, so that no text of a file passes for one of the report's own lines.
void putHeader(FILE* out, const Path& folder, const QString& startedAt, std::optional<double> duration)
{
    put(out, QStringLiteral("Capture ") + Paths::lastComponent(folder));
    put(out, QStringLiteral("Folder: ") + folder);
    if (Time::parseIso8601(startedAt))
        put(out, QStringLiteral("Started: ") + startedAt);
    if (duration && std::isfinite(*duration) && *duration >= 0 && *duration < 1e7)
        put(out, QStringLiteral("Length: %1 s").arg(QString::number(*duration, 'f', 1)));
}

/// "Transcript (en_US, parakeet):", the parts that are not short identifiers left out.
void putTranscriptHead(FILE* out, const QString& locale, const QString& engine)
{
    QStringList about;
    for (const QString& part : {locale, engine})
        if (isShortIdentifier(part))
            about << part;
    put(out, about.isEmpty() ? QStringLiteral("Transcript:")
                             : QStringLiteral("Transcript (%1):").arg(about.join(QStringLiteral(", "))));
}

/// Whether everything printed reached `out`: an agent whose terminal has gone was handed nothing.
bool reached(FILE* out) { return std::fflush(out) == 0 && std::ferror(out) == 0; }

void printMark(const SessionAnnotation& mark, const Path& folder, FILE* out)
{
    QString head = mark.id + QStringLiteral("  ") + clock(mark.t[0]) + QStringLiteral("–") + clock(mark.t[1]);
    head += QStringLiteral("  box %1,%2 %3×%4").arg(mark.bbox[0]).arg(mark.bbox[1]).arg(mark.bbox[2]).arg(mark.bbox[3]);
    if (!mark.app.isEmpty() || !mark.window.isEmpty()) {
        head += QStringLiteral("  on ") + mark.app;
        if (!mark.window.isEmpty())
            head += (mark.app.isEmpty() ? QString() : QStringLiteral(" — ")) + QLatin1Char('"') + mark.window +
                    QLatin1Char('"');
    }
    put(out, head);
    if (!mark.said.isEmpty())
        put(out, QStringLiteral("  said: ") + mark.said);
    if (mark.sentence && !mark.sentence->isEmpty() && *mark.sentence != mark.said)
        put(out, QStringLiteral("  sentence: ") + *mark.sentence);
    if (mark.text && !mark.text->isEmpty())
        put(out, QStringLiteral("  text under it: ") + QString(*mark.text).replace(QLatin1Char('\n'), u' '));
    const std::pair<const char*, std::optional<QString>> images[] = {
        {"with the ink", mark.crop},
        {"without the ink", mark.clean},
        {"the window, whole", mark.windowShot},
        {"the screen", mark.screen},
    };
    for (const auto& [what, name] : images)
        if (auto path = image(folder, name))
            put(out, QStringLiteral("  %1: %2").arg(QLatin1String(what), *path));
}

} // namespace

bool printHanded(const Path& folder, const HandedWords& handed, FILE* out)
{
    putHeader(out, folder, handed.startedAt, handed.duration);
    put(out, QString());
    const QString words = handed.words.trimmed();
    if (words.isEmpty() && handed.locale.isEmpty()) {
        put(out, QStringLiteral("Transcript: This capture has no transcript."));
    } else {
        putTranscriptHead(out, handed.locale, handed.engine);
        // The words the capture delivered: cleaned up, shaped when shaping was accepted, and without a spoken
        // route such as "send it to …" that handed the capture over.
        putBlock(out, words, u"  ");
    }
    put(out, QString());
    if (handed.marks.empty()) {
        put(out, QStringLiteral("Marks: none"));
    } else {
        put(out, QStringLiteral("Marks (%1):").arg(handed.marks.size()));
        for (const auto& mark : handed.marks)
            printMark(mark, folder, out);
    }
    return reached(out);
}

bool printCapture(const Path& given, FILE* out, FILE* errors)
{
    const Path folder = QFileInfo(given).absoluteFilePath();
    if (!Files::isFolder(folder)) {
        put(errors, QStringLiteral("tolva: %1 is not a folder").arg(given));
        return false;
    }
    bool whole = true;
    const Path metaPath = CaptureMeta::path(folder);
    const Path transcriptPath = Paths::join(folder, QLatin1String(Transcript::filename));
    const Path sessionPath = Paths::join(folder, QLatin1String(SessionManifest::filename));
    if (!Files::exists(metaPath) && !Files::exists(transcriptPath) && !Files::exists(sessionPath)) {
        put(errors, QStringLiteral("tolva: %1 is not a capture folder (it has no meta.json)").arg(given));
        return false;
    }

    // What Tolva made or handed over is printed from its mark; anything else is read from the files as they
    // stand, and said to be so.
    if (const auto handed = CaptureSeal::marked(folder))
        return printHanded(folder, *handed, out);

    std::optional<QJsonObject> meta;
    if (Files::exists(metaPath)) {
        if (auto read = Json::readObject(metaPath)) {
            meta = *read;
        } else {
            put(errors, QStringLiteral("tolva: meta.json could not be read: ") + read.error().message);
            whole = false;
        }
    }

    put(out, QStringLiteral("Not marked by Tolva here: these files may come from another program."));
    putHeader(out, folder, meta ? Json::string(*meta, QLatin1String("startedAt")).value_or(QString()) : QString(),
              meta ? Json::number(*meta, QLatin1String("duration")) : std::nullopt);

    put(out, QString());
    if (Files::exists(transcriptPath)) {
        if (auto transcript = Transcript::read(folder)) {
            putTranscriptHead(out, transcript->locale, transcript->engine);
            // The words the capture delivered: cleaned up, shaped when shaping was accepted, and without a spoken
            // route such as "send it to …" that handed the capture over.
            putBlock(out, Cleanup::pastedText(folder).trimmed(), u"  ");
        } else {
            put(out, QStringLiteral("Transcript: transcript.json could not be read."));
            put(errors, QStringLiteral("tolva: transcript.json could not be read: ") + transcript.error().message);
            whole = false;
        }
    } else {
        put(out, QStringLiteral("Transcript: ") + missingTranscript(meta));
    }

    put(out, QString());
    if (Files::exists(sessionPath)) {
        if (auto session = SessionManifest::read(folder)) {
            if (session->annotations.empty()) {
                put(out, QStringLiteral("Marks: none"));
            } else {
                put(out, QStringLiteral("Marks (%1):").arg(session->annotations.size()));
                for (const auto& mark : session->annotations)
                    printMark(mark, folder, out);
            }
        } else {
            put(out, QStringLiteral("Marks: session.json could not be read."));
            put(errors, QStringLiteral("tolva: session.json could not be read"));
            whole = false;
        }
    } else {
        put(out, QStringLiteral("Marks: none"));
    }
    return reached(out) && whole;
}

} // namespace tolva::helper
