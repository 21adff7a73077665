#pragma once

#include "platform/Desktop.h"

#include <memory>
#include <mutex>
#include <vector>

using Display = struct _XDisplay;

namespace tolva {

class XThread;

/// The window in front from the window manager's _NET_ACTIVE_WINDOW, with the owner's _NET_WM_PID and WM_CLASS.
/// Activations are followed on an XThread; the calls ask on a connection of their own, in place, so that they
/// never wait behind the activation handler.
class X11Desktop final : public Desktop {
public:
    X11Desktop();
    ~X11Desktop() override;

    [[nodiscard]] bool available() override;
    [[nodiscard]] std::optional<FrontWindow> frontWindow() override;
    [[nodiscard]] uint64_t activations() override;
    [[nodiscard]] bool otherAppActivatedSince(uint64_t since, int32_t pid) override;
    void setActivationHandler(std::function<void(const FrontWindow&)> handler) override;
    void activate(uint64_t window) override;

    struct Windows;

private:
    /// On the thread, after the active window changed: tells of a new window in front.
    void followFront();

    Display* m_queryDisplay = nullptr;
    std::unique_ptr<Windows> m_query;
    std::mutex m_queryLock;

    std::unique_ptr<XThread> m_thread;
    /// The thread's own.
    std::unique_ptr<Windows> m_watched;
    bool m_frontChanged = false;
    uint64_t m_lastWindow = 0;

    std::mutex m_lock;
    /// The process of each window that came to the front, in order; index + 1 is the activation count.
    std::vector<int32_t> m_activated;
    std::function<void(const FrontWindow&)> m_handler;
};

} // namespace tolva
