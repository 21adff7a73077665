// tolva-gallery: shows the lumo in any of its modes, and the shared controls, on the desktop, so that they can be
// looked at and photographed, and so that the desktop tests can click them.
//
//   tolva-gallery lumo MODE     rest, hover, speaking, processing, chooser, agents, notice, error, ring, parked
//   tolva-gallery controls      the shared controls in one window
#include "base/Log.h"
#include "linux/compositor/X11Compositing.h"
#include "linux/compositor/X11InputShape.h"
#include "platform/Platform.h"
#include "ui/lumo/VoiceSphere.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace tolva {

// Defined in Controls.cpp. The declaration has to stay outside the unnamed namespace below, where
// it would name a different function, local to this file.
int showControls();

namespace {

int usage()
{
    std::fputs("usage: tolva-gallery lumo MODE | controls\n"
               "  MODE: rest, hover, speaking, processing, chooser, agents, notice, error, ring, parked\n",
               stderr);
    return 2;
}

// The flush matters when standard output is a pipe: it is then buffered in blocks, and a process
// that waits for a line would not see it until much later.
void logLine(const QString& line)
{
    Log::write(line);
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// An unknown mode ends in the usage text before any sphere is made. The modes rest and hover match
// none of the branches below, so they leave the sphere as present() shows it. A new mode needs its
// name in this list and in the usage text as well as its branch.
int showLumo(const Platform& platform, const QString& mode)
{
    static const QStringList modes{QStringLiteral("rest"),       QStringLiteral("hover"),   QStringLiteral("speaking"),
                                   QStringLiteral("processing"), QStringLiteral("chooser"), QStringLiteral("agents"),
                                   QStringLiteral("notice"),     QStringLiteral("error"),   QStringLiteral("ring"),
                                   QStringLiteral("parked")};
    if (!modes.contains(mode))
        return usage();
    // This function owns the sphere until the event loop has ended, which is why the callbacks and
    // timers can hold the plain pointer.
    auto sphere = std::make_unique<VoiceSphere>(platform);
    VoiceSphere* lumo = sphere.get();
    // Until the dictation controller takes these over, a click on the sphere starts and stops a logged capture.
    lumo->onPointerUp = [lumo] {
        // The sphere's own mode is the only state of the logged capture: a click while speaking
        // stops it, and a click in any other mode starts one.
        if (lumo->mode() == VoiceSphere::Mode::speaking) {
            logLine(QStringLiteral("gallery: capture stopped by a click"));
            lumo->rest();
        } else {
            logLine(QStringLiteral("gallery: capture started by a click"));
            lumo->speaking();
        }
    };
    lumo->onCopy = [] { logLine(QStringLiteral("gallery: copy chosen")); };
    lumo->onCancel = [lumo] {
        logLine(QStringLiteral("gallery: discard chosen"));
        lumo->rest();
    };
    lumo->onSave = [] { logLine(QStringLiteral("gallery: save chosen")); };
    lumo->onPaste = [] { logLine(QStringLiteral("gallery: paste chosen")); };
    lumo->onResume = [] { logLine(QStringLiteral("gallery: resume chosen")); };
    lumo->onSend = [](const QString& id) { logLine(QStringLiteral("gallery: send to ") + id); };
    lumo->onSecondaryClick = [] { logLine(QStringLiteral("gallery: secondary click")); };
    lumo->present();

    auto levels = std::make_shared<QTimer>();
    if (mode == u"speaking") {
        lumo->speaking();
        // A voice that rises and falls, for the strings to show.
        levels->setInterval(40);
        QObject::connect(levels.get(), &QTimer::timeout, lumo, [lumo, t = 0.0]() mutable {
            t += 0.04;
            // The sines keep the value between -44 and -16 dB around a middle of -30; at t = 0.76,
            // the 19th tick, both are close to 1 and it is about -16.
            const double db = -30 + 14 * std::sin(t * 2.1) * std::sin(t * 0.7 + 1);
            lumo->setLevel(VoiceSphere::speechLevel(static_cast<float>(db)));
        });
        levels->start();
    } else if (mode == u"processing") {
        lumo->processing();
    } else if (mode == u"chooser") {
        lumo->chooser({}, std::nullopt, VoiceSphere::Offer::no, VoiceSphere::Offer::yes);
    } else if (mode == u"agents") {
        lumo->chooser({{QStringLiteral("a1"), QStringLiteral("atlas")}, {QStringLiteral("a2"), QStringLiteral("api")}},
                      QStringLiteral("Paste into Mousepad"), VoiceSphere::Offer::yes, VoiceSphere::Offer::yes);
    } else if (mode == u"notice") {
        lumo->announce(QStringLiteral("Pasted"), VoiceSphere::Notice::ordinary);
        QTimer::singleShot(2500, lumo, [lumo] {
            lumo->announce(QStringLiteral("Copied to the clipboard"), VoiceSphere::Notice::ordinary);
        });
    } else if (mode == u"error") {
        lumo->announce(QStringLiteral("Microphone access needed for dictation"), VoiceSphere::Notice::error);
    } else if (mode == u"ring") {
        // The connected lambda holds a reference to its own timer, which keeps the timer alive
        // after this branch is left. The connection goes when the sphere is destroyed, and the
        // reference with it. The first ring comes after 1 second, the next ones at about 2.5 and 4
        // seconds.
        auto ring = std::make_shared<QTimer>();
        ring->setInterval(1500);
        QObject::connect(ring.get(), &QTimer::timeout, lumo, [lumo, ring] { lumo->showRing(); });
        QTimer::singleShot(1000, lumo, [lumo, ring] {
            lumo->showRing();
            ring->start();
        });
    } else if (mode == u"parked") {
        lumo->setParked(true, QStringLiteral("gallery"));
    }
    logLine(QStringLiteral("gallery: lumo ") + mode + QStringLiteral(" shown, ") + lumo->whereabouts());
    return QApplication::exec();
}

} // namespace
} // namespace tolva

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolva"));
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return tolva::usage();
    // The platform holds plain pointers to these two, so they must live in main, beyond the call
    // that uses them.
    tolva::X11Compositing compositing;
    tolva::X11InputShape inputShape;
    tolva::Platform platform;
    platform.compositing = &compositing;
    platform.inputShape = &inputShape;
    int status = 2;
    // The lumo command takes exactly one mode, while controls allows further arguments because
    // showControls looks for its own switches among them, as in "controls --menu".
    if (arguments.front() == u"lumo" && arguments.size() == 2)
        status = tolva::showLumo(platform, arguments.at(1));
    else if (arguments.front() == u"controls")
        status = tolva::showControls();
    else
        status = tolva::usage();
    tolva::Log::flush();
    return status;
}
