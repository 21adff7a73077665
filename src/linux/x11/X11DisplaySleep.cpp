#include "linux/x11/X11DisplaySleep.h"

#include "base/Log.h"
#include "linux/x11/XErrors.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

namespace tolva {

X11DisplaySleep::X11DisplaySleep() : m_display(XErrors::survive(XOpenDisplay(nullptr)))
{
    if (!m_display)
        return;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(m_display, &m_eventBase, &errorBase)) {
        Log::write(QStringLiteral("displays: no screen-saver extension, sleep not followed"));
        return;
    }
    XScreenSaverSelectInput(m_display, DefaultRootWindow(m_display), ScreenSaverNotifyMask);
    // Notifications tell only of changes: displays that already sleep at launch are asked about once.
    if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
        if (XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), info))
            m_asleep = info->state == ScreenSaverOn || monitorsOff();
        XFree(info);
    }
    XFlush(m_display);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
}

X11DisplaySleep::~X11DisplaySleep()
{
    m_notifier.reset();
    if (m_display) {
        XErrors::forget(m_display);
        XCloseDisplay(m_display);
    }
}

void X11DisplaySleep::setHandler(std::function<void(bool asleep)> handler)
{
    m_handler = std::move(handler);
    if (m_asleep && m_handler)
        m_handler(true);
}

bool X11DisplaySleep::monitorsOff() const
{
    int event = 0;
    int error = 0;
    if (!DPMSQueryExtension(m_display, &event, &error) || !DPMSCapable(m_display))
        return false;
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    return DPMSInfo(m_display, &level, &enabled) && enabled && level != DPMSModeOn;
}

void X11DisplaySleep::readEvents()
{
    // Xlib may have read several events off the socket at once; all of them are handled now.
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != m_eventBase + ScreenSaverNotify)
            continue;
        const auto& notice = reinterpret_cast<const XScreenSaverNotifyEvent&>(event);
        // A saver that cycles its pictures is still on; one that blanks by powering the monitors down reports
        // that through DPMS.
        const bool asleep = notice.state == ScreenSaverOn || notice.state == ScreenSaverCycle || monitorsOff();
        if (asleep == m_asleep)
            continue;
        m_asleep = asleep;
        if (m_handler)
            m_handler(asleep);
    }
}

} // namespace tolva
