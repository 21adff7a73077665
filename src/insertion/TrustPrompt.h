#pragma once

#include <functional>

namespace tolva {

class Permissions;

/// The request for what pasting needs, made at most once in a run, before a take needs the focus. The window
/// system has no prompt of its own for it, so the request shows the place where Tolva says what is missing and
/// how to get it. Main thread only.
class TrustPrompt {
public:
    TrustPrompt(Permissions& permissions, std::function<void()> show)
        : m_permissions(permissions), m_show(std::move(show))
    {
    }

    /// Shows the request when the paste keys cannot be posted and it was not shown yet in this run; true when it
    /// was shown now.
    bool requestOnce();
    [[nodiscard]] bool promptedThisLaunch() const { return m_prompted; }

private:
    Permissions& m_permissions;
    std::function<void()> m_show;
    bool m_prompted = false;
};

} // namespace tolva
