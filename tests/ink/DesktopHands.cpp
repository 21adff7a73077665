/*
 * Works the test desktop from outside by running command line programs: `xdotool` presses keys,
 * moves the pointer and looks up windows, and `import` takes pictures. Lookups go through one
 * helper that turns a failed run into an empty string, so callers test for emptiness. The last two
 * functions check results: one finds a window by its title, the other measures how much of a
 * picture's area is not white.
 */
#include "DesktopHands.h"

#include "base/Paths.h"
#include "support/Waiting.h"

#include <QCoreApplication>

#include <cmath>

namespace tolva::test {
namespace {

const QString leftCtrl = QStringLiteral("37");

/// What `xdotool` prints, or nothing when it fails.
QString xdotoolSays(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    // A program that cannot start, runs past 30 seconds, crashes or exits with an error gives the
    // same empty answer as one that prints nothing.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

bool xdotool(const QStringList& arguments) { return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0; }

QString windowName(const QString& window) { return xdotoolSays({QStringLiteral("getwindowname"), window}); }

QString focusedName()
{
    const QString window = xdotoolSays({QStringLiteral("getwindowfocus")});
    return window.isEmpty() ? QString() : windowName(window);
}

QString firstWindow(const QStringList& search)
{
    // A program makes and drops helper windows while it starts, which can end one search early: search again.
    QString found;
    (void)waitUntil(
        [&] {
            // The search prints one window number per line; the first line is taken.
            found = xdotoolSays(QStringList{QStringLiteral("search")} + search).section(u'\n', 0, 0).trimmed();
            return !found.isEmpty();
        },
        std::chrono::seconds(40));
    return found;
}

bool drawRing(int cx, int cy, int rx, int ry, const std::function<void(int)>& during)
{
    // One `xdotool` run carries out several commands in order: the key goes down, 0.3 s pass, the
    // pointer reaches the start, and then the button goes down.
    QStringList steps{QStringLiteral("keydown"), leftCtrl, QStringLiteral("sleep"), QStringLiteral("0.3")};
    auto at = [&](double a) {
        return QStringList{QStringLiteral("mousemove"), QString::number(int(cx + rx * std::cos(a))),
                           QString::number(int(cy + ry * std::sin(a)))};
    };
    if (!xdotool(steps + at(0) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    // Step i stands at i/40 of a full turn. With y down, step 10 is at (cx, cy + ry), the ring's
    // bottom, and step 40 is back at the start.
    for (int i = 1; i <= 40; ++i) {
        if (during)
            during(i);
        if (!xdotool(at(i * 2 * M_PI / 40) + QStringList{QStringLiteral("sleep"), QStringLiteral("0.02")}))
            return false;
        // A pen in this process hears the moves on its main thread.
        QCoreApplication::processEvents();
    }
    // The button comes up before the key, so the stroke ends while the pen key is still held.
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.2"),
                    QStringLiteral("keyup"), leftCtrl});
}

void keepPicture(const QString& name)
{
    const QString folder = qEnvironmentVariable("TOLVA_INK_PICTURES");
    if (!folder.isEmpty())
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"), Paths::join(folder, name)});
}

void Shown::close()
{
    // Closing twice is harmless, so the destructor may follow an explicit close.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

std::optional<ScreenWindow> windowTitled(ScreenCapture& screen, const QString& title)
{
    // A failed listing counts as no windows. Part of a title is enough, as editors add their own
    // words to a file's name.
    for (const ScreenWindow& w : screen.onScreen().value_or(std::vector<ScreenWindow>{}))
        if (w.title.contains(title))
            return w;
    return std::nullopt;
}

double inked(const QImage& image, const QRect& r)
{
    int count = 0, all = 0;
    // Every second pixel in both directions is sampled, within the image: 100 × 100 pixels give
    // 2500 samples, and 25 that are not white give 0.01. A rectangle wholly outside gives 0.
    for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), image.height() - 1); y += 2)
        for (int x = std::max(r.left(), 0); x <= std::min(r.right(), image.width() - 1); x += 2, ++all)
            count += !isWhite(image.pixel(x, y));
    return all ? double(count) / all : 0;
}

} // namespace tolva::test
