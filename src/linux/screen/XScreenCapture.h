#pragma once

#include "platform/ScreenCapture.h"

#include <memory>
#include <mutex>

namespace tolva {

/// The window list from the root window's tree, and stills made from the windows' own off-screen contents
/// (the X Composite extension), so that a still shows chosen windows only, whatever lies on top of them.
class XScreenCapture final : public ScreenCapture {
public:
    XScreenCapture();
    ~XScreenCapture() override;
    XScreenCapture(const XScreenCapture&) = delete;
    XScreenCapture& operator=(const XScreenCapture&) = delete;

    [[nodiscard]] bool permitted() const override;
    [[nodiscard]] bool compositing() const override;
    [[nodiscard]] std::optional<std::vector<ScreenWindow>> onScreen() override;
    void holdContents(bool held) override;
    [[nodiscard]] Result<InkStills> stills(const Rect& area, int width, int height, const std::vector<uint32_t>& under,
                                           const std::vector<uint32_t>& ink) override;

private:
    struct Connection;
    std::unique_ptr<Connection> m_list;   // main thread
    std::unique_ptr<Connection> m_stills; // redirects the windows while held; guarded by the mutex
    std::mutex m_stillsMutex;
    bool m_held = false;
};

} // namespace tolva
