/*
 * Runs one paste from end to end: it takes a snapshot of the focused field, lets Insert decide,
 * delivers the text if the decision is to paste, and prints each result. The log lines written
 * meanwhile are copied to stderr at the end. Status 0 means the text was sent; a refusal or an
 * offer to copy gives 1.
 */
#include "helpers/dev/DevCommand.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "insertion/FieldTarget.h"
#include "insertion/Insert.h"
#include "insertion/TreeWake.h"
#include "linux/atspi/AtspiAccessibility.h"
#include "linux/clipboard/X11Clipboard.h"
#include "linux/x11/X11Desktop.h"
#include "linux/xtest/XTestKeystrokes.h"

#include <QFile>

#include <cstdio>

namespace tolva::dev {
namespace {

QByteArray logSince(qint64 offset)
{
    // Lines still waiting to be written would otherwise be missing from what is read.
    Log::flush();
    QFile file(Log::path());
    // A log now shorter than the offset is no longer the one that was measured, so nothing is
    // returned.
    if (!file.open(QIODevice::ReadOnly) || file.size() < offset)
        return {};
    file.seek(offset);
    return file.readAll();
}

int paste(const QStringList& arguments)
{
    if (arguments.size() != 1) {
        std::fputs("usage: tolva-dev paste TEXT\n", stderr);
        return 2;
    }
    const QString text = arguments.front();
    // Flushed before measuring, so that earlier lines do not land behind the mark and show up as
    // part of this paste.
    Log::flush();
    const qint64 logStart = QFile(Log::path()).size();

    X11Desktop desktop;
    AtspiAccessibility accessibility;
    X11Clipboard clipboard;
    XTestKeystrokes keystrokes;
    TreeWake wake(accessibility, Clock::system());
    // Holds plain pointers to the locals above, which must therefore outlive it and insert.
    const InsertionServices services{&desktop, &accessibility, &clipboard, &keystrokes, &wake};
    Insert insert(services);

    FieldTarget::Snapshot snapshot = FieldTarget::snapshot(services);
    std::optional<FieldTarget> target;
    std::optional<PasteRefusal> miss;
    // The snapshot holds either a target or a refusal, so exactly one of target and miss is set.
    if (auto* found = std::get_if<FieldTarget>(&snapshot)) {
        target = *found;
        std::printf("target: %s pid=%d element=%s\n", qPrintable(found->wmClass), found->pid,
                    found->element ? qPrintable(found->element->role) : "none");
    } else {
        miss = std::get<PasteRefusal>(snapshot);
        std::printf("target: none (%s)\n", qPrintable(rawValue(*miss)));
    }
    const Insert::Decided decided = insert.decideNow(text, target, miss, false, true);
    std::printf("decision: %s\n", qPrintable(decided.decision.reason()));
    int status = 1;
    if (decided.decision.isPaste()) {
        const Insert::Delivered delivered = insert.deliverNow(text, decided.target, miss);
        std::printf("outcome: %s %s\n", delivered.outcome == Insert::Outcome::sent ? "sent" : "offer-copy",
                    qPrintable(delivered.reason()));
        status = delivered.outcome == Insert::Outcome::sent ? 0 : 1;
    }
    // Puts the results out before the log lines on the other stream.
    std::fflush(stdout);
    std::fputs(logSince(logStart).constData(), stderr);
    return status;
}

} // namespace

TOLVA_DEV_COMMAND("paste", "paste TEXT",
                  "pastes TEXT into the focused field as a capture would, restores the clipboard, prints why", paste);

} // namespace tolva::dev
