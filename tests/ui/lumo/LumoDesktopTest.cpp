// The lumo on the test desktop, inside the running program: a click on it starts a capture while the
// editor the person types in keeps the keyboard focus; its particles stop while the screen saver runs.
#include "support/DesktopApp.h"
#include "support/LogText.h"
#include "support/Waiting.h"

#include <QProcess>
#include <QRegularExpression>

#include <cctype>
#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

using namespace tolva;

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString focusedWindow() { return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}); }

/// The lumo's window while it is on the screen, else empty.
QString lumoWindow()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--name"), QStringLiteral("Tolva lumo")})
        .section(QLatin1Char('\n'), 0, 0);
}

QString windowName(const QString& window)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window});
}

QString windowUnderPointer()
{
    const QString shell =
        run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    return QRegularExpression(QStringLiteral("WINDOW=([0-9]+)")).match(shell).captured(1);
}

/// The box of 24 × 24 pixels around the resting sphere's centre in the lumo's window, as the display server has
/// it (ImageMagick reads the window): RGB bytes, or nothing when the window could not be read.
QByteArray sphereMiddle(const QString& window)
{
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("-depth"),
                                            QStringLiteral("8"), QStringLiteral("ppm:-")});
    import.waitForFinished(20000);
    const QByteArray ppm = import.readAllStandardOutput();
    // "P6", the width, the height and the largest value, each followed by one blank, then the pixels.
    qsizetype at = 0;
    QList<int> head;
    while (head.size() < 4 && at < ppm.size()) {
        while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at])))
            ++at;
        const qsizetype from = at;
        while (at < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[at])))
            ++at;
        head.append(head.isEmpty() ? 0 : ppm.mid(from, at - from).toInt());
    }
    const int width = head.value(1), height = head.value(2);
    ++at;
    // The resting sphere's centre lies 40 above the panel's bottom, in the middle of its width.
    const int left = width / 2 - 12, top = height - 40 - 12;
    if (head.size() < 4 || head[3] != 255 || left < 0 || top < 0 || ppm.size() < at + qsizetype(width) * height * 3)
        return {};
    QByteArray box;
    for (int y = top; y < top + 24; ++y)
        box.append(ppm.mid(at + (qsizetype(y) * width + left) * 3, 24 * 3));
    return box;
}

/// An editor with the focus, as a person would have it while talking.
class Editor {
public:
    Editor()
    {
        m_process.start(QStringLiteral("mousepad"), {QStringLiteral("--disable-server")});
        m_started = test::waitUntil(
            [this] {
                const QString focus = focusedWindow();
                if (focus.isEmpty() || !windowName(focus).contains(QStringLiteral("Mousepad")))
                    return false;
                m_window = focus;
                return true;
            },
            std::chrono::seconds(20));
    }
    ~Editor()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] const QString& window() const { return m_window; }

private:
    QProcess m_process;
    QString m_window;
    bool m_started = false;
};

} // namespace

TEST(LumoDesktop, AClickStartsACaptureWhileTheEditorKeepsTheFocus)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    Editor editor;
    ASSERT_TRUE(editor.started()) << "Mousepad never took the focus";

    test::DesktopApp app;
    app.start();
    ASSERT_TRUE(app.waitForLog(QStringLiteral("sphere: origin "))) << app.log().toStdString();
    const auto origin = test::sphereOrigin(app.log());
    ASSERT_TRUE(origin);
    // The origin is the bottom centre of the resting sphere; its centre is 20 points above.
    const int x = qRound(origin->x());
    const int y = qRound(origin->y()) - 20;
    ASSERT_TRUE(test::waitUntil([&] { return focusedWindow() == editor.window(); }))
        << "the lumo took the focus when it appeared";
    // The spot is logged when it is chosen; the click waits until the panel is on the screen under the pointer.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
    QString lumo;
    ASSERT_TRUE(test::waitUntil([&] {
        lumo = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--name"), QStringLiteral("Tolva lumo")});
        return !lumo.isEmpty() && windowUnderPointer() == lumo.section(QLatin1Char('\n'), 0, 0);
    })) << "the lumo never showed under the pointer";

    // At rest, the panel is wider than the sphere (it keeps room for the hint above it), yet beside the
    // body the pointer reaches whatever lies below.
    const QString onSphere = windowUnderPointer();
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x + 45), QString::number(y)});
    EXPECT_NE(windowUnderPointer(), onSphere);
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
    EXPECT_EQ(windowUnderPointer(), onSphere);

    run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    // The click starts a real capture: its microphone opens while the editor keeps the focus.
    const QRegularExpression started(QStringLiteral("dictation: take #\\S+ start click"));
    EXPECT_TRUE(test::waitUntil([&] { return app.log().contains(started); })) << app.log().toStdString();
    EXPECT_TRUE(app.waitForLog(QStringLiteral("dictation: first sample"))) << app.log().toStdString();
    EXPECT_EQ(focusedWindow(), editor.window()) << "the click moved the focus away from the editor";

    EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(LumoDesktop, ALumoTakenOutOfSightWithoutParkingIsRecorded)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    test::DesktopApp app;
    app.start();
    QString lumo;
    ASSERT_TRUE(test::waitUntil([&] { return !(lumo = lumoWindow()).isEmpty(); })) << "the lumo never showed";
    // Something else than the lumo takes its window off the screen, then puts it back. (The log may hold
    // earlier runs' lines.)
    const QString lost = QStringLiteral("sphere: not visible, not parked (mode rest, ordered in, at ");
    const QString found = QStringLiteral("sphere: visible again (mode rest, ordered in, at ");
    const int lostBefore = static_cast<int>(app.log().count(lost));
    const int foundBefore = static_cast<int>(app.log().count(found));
    run(QStringLiteral("xdotool"), {QStringLiteral("windowunmap"), lumo});
    EXPECT_TRUE(app.waitForLog(lost, lostBefore + 1)) << app.log().toStdString();
    run(QStringLiteral("xdotool"), {QStringLiteral("windowmap"), lumo});
    EXPECT_TRUE(app.waitForLog(found, foundBefore + 1)) << app.log().toStdString();
    EXPECT_EQ(app.log().count(lost), lostBefore + 1);
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(LumoDesktop, TheRestingSphereTurnsOnTheScreenWithItsDarkBodyAndWhiteDots)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    test::DesktopApp app;
    app.start();
    QString lumo;
    ASSERT_TRUE(test::waitUntil([&] { return !(lumo = lumoWindow()).isEmpty(); })) << "the lumo never showed";
    // The resting frames go to the display server apart from the toolkit's repaint: they must arrive, in the
    // right place and in the window's own pixel layout, on every frame.
    const auto looksLikeTheSphere = [](const QByteArray& box) {
        if (box.size() != 24 * 24 * 3)
            return false;
        long sum = 0;
        for (qsizetype i = 0; i < box.size(); i += 3) {
            const int r = static_cast<uchar>(box[i]), g = static_cast<uchar>(box[i + 1]),
                      b = static_cast<uchar>(box[i + 2]);
            if (std::abs(r - g) > 2 || std::abs(g - b) > 2)
                return false;
            sum += r;
        }
        const double mean = static_cast<double>(sum) / (24 * 24);
        return mean > 20 && mean < 110;
    };
    QByteArray first;
    ASSERT_TRUE(test::waitUntil([&] {
        first = sphereMiddle(lumo);
        return looksLikeTheSphere(first);
    })) << "the lumo's window shows no grey sphere";
    QByteArray later;
    EXPECT_TRUE(test::waitUntil([&] {
        later = sphereMiddle(lumo);
        return later != first && looksLikeTheSphere(later);
    })) << "the resting sphere does not turn on the screen";
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(StatusMenuDesktop, TheTrayMenuHidesAndShowsTheLumo)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    // A tray at the top right of the screen, as a desktop panel would hold it.
    QProcess tray;
    tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                          QStringLiteral("right"), QStringLiteral("--widthtype"),
                                          QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("28")});
    ASSERT_TRUE(tray.waitForStarted()) << "trayer is missing; run scripts/install-deps";
    ASSERT_TRUE(test::waitUntil([] {
        return !run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--class"), QStringLiteral("trayer")})
                    .isEmpty();
    }));
    test::DesktopApp app;
    app.start();
    ASSERT_TRUE(app.waitForLog(QStringLiteral("app: Tolva "))) << app.log().toStdString();
    const auto lostLines = [&] { return app.log().count(QStringLiteral("sphere: not visible")); };
    const auto lostBefore = lostLines();

    // The icon sits at the tray's right end once the tray has taken it in; the menu opens under it and the
    // keys walk its items.
    const auto openMenu = [&](int times) {
        return test::waitUntil([&] {
            if (app.log().count(QStringLiteral("sphere: menu opened, left")) >= times)
                return true;
            run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1907"), QStringLiteral("14"),
                                            QStringLiteral("click"), QStringLiteral("1")});
            return app.waitForLog(QStringLiteral("sphere: menu opened, left"), times, std::chrono::milliseconds(1500));
        });
    };
    const QStringList secondItem{QStringLiteral("key"),  QStringLiteral("--delay"), QStringLiteral("100"),
                                 QStringLiteral("Down"), QStringLiteral("Down"),    QStringLiteral("Return")};
    ASSERT_TRUE(openMenu(1)) << app.log().toStdString();
    run(QStringLiteral("xdotool"), secondItem);
    EXPECT_TRUE(app.waitForLog(QStringLiteral("sphere: park on (Hide Lumo)"))) << app.log().toStdString();
    EXPECT_TRUE(app.waitForLog(QStringLiteral("sphere: out (parked, at once)")));
    EXPECT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), QStringLiteral("Tolva lumo")})
                    .isEmpty());

    ASSERT_TRUE(openMenu(2)) << app.log().toStdString();
    run(QStringLiteral("xdotool"), secondItem);
    EXPECT_TRUE(app.waitForLog(QStringLiteral("sphere: park off (Show Lumo)"))) << app.log().toStdString();
    EXPECT_TRUE(app.waitForLog(QStringLiteral("sphere: back (unparked)")));
    EXPECT_EQ(lostLines(), lostBefore) << "a parked lumo is not lost: " << app.log().toStdString();

    // A middle click opens no menu, and says none opened.
    const auto opened = [&] { return app.log().count(QStringLiteral("sphere: menu opened")); };
    const auto openedBefore = opened();
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1907"), QStringLiteral("14"),
                                    QStringLiteral("click"), QStringLiteral("2")});
    ASSERT_TRUE(openMenu(3)) << app.log().toStdString();
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_EQ(opened(), openedBefore + 1) << app.log().toStdString();

    EXPECT_EQ(app.stop(SIGTERM), 0);
    tray.terminate();
    tray.waitForFinished(5000);
}

TEST(LumoDesktop, TheParticlesStopWhileTheScreenSaverRunsAndStartAgainAfter)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    test::DesktopApp app;
    app.start();
    ASSERT_TRUE(test::waitUntil([&] {
        return !run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), QStringLiteral("Tolva lumo")})
                    .isEmpty();
    })) << "the lumo never showed";
    // The log may hold earlier runs' lines.
    const QString asleep = QStringLiteral("sphere: displays asleep, ticker off");
    const QString awake = QStringLiteral("sphere: displays awake, ticker on");
    const int asleepBefore = static_cast<int>(app.log().count(asleep));
    const int awakeBefore = static_cast<int>(app.log().count(awake));
    run(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("activate")});
    EXPECT_TRUE(app.waitForLog(asleep, asleepBefore + 1)) << app.log().toStdString();
    run(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("reset")});
    EXPECT_TRUE(app.waitForLog(awake, awakeBefore + 1)) << app.log().toStdString();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(LumoDesktop, AProgramLaunchedWhileTheScreenSaverRunsStartsWithItsParticlesStopped)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    run(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("activate")});
    const test::LogSince log;
    test::DesktopApp app;
    app.start();
    EXPECT_TRUE(log.waitFor(QStringLiteral("sphere: displays asleep, ticker off"))) << log.text().toStdString();
    run(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("reset")});
    EXPECT_TRUE(log.waitFor(QStringLiteral("sphere: displays awake, ticker on"))) << log.text().toStdString();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}
