#pragma once

#include "platform/Desktop.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolva {

/// The window in front from the window manager's _NET_ACTIVE_WINDOW, with the owner's _NET_WM_PID and WM_CLASS.
/// Activations are followed on a thread and a display connection of their own.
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

    struct Connection;

private:
    void follow();

    std::unique_ptr<Connection> m_query;
    std::mutex m_queryLock;
    std::atomic<bool> m_stopping{false};
    int m_wake = -1; // an event counter that ends the follow's sleep
    std::thread m_thread;

    std::mutex m_lock;
    /// The process of each window that came to the front, in order; index + 1 is the activation count.
    std::vector<int32_t> m_activated;
    std::function<void(const FrontWindow&)> m_handler;
};

} // namespace tolva
