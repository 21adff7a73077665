#pragma once

#include "dictation/Shaper.h"

#include <functional>

namespace tolva {

class Desktop;

/// The controller's shaping: the shaping stage's plan, engines and streaming shaper, each answer due within the
/// text's time budget.
class ShapingShaper final : public Shaper {
public:
    /// The focused app of process `pid` with the host of the page it shows; nothing when another app has the
    /// focus. Blocking, called off the main thread.
    using PageReader = std::function<std::optional<AppTarget>(int32_t pid)>;

    ShapingShaper(Desktop& desktop, PageReader page);

    [[nodiscard]] std::optional<ShapingPlan> plan() override;
    void prewarm(const ShapingPlan& plan) override;
    [[nodiscard]] std::shared_ptr<ShapingStream> stream(const std::optional<ShapingPlan>& plan,
                                                        std::optional<int32_t> pid) override;
    [[nodiscard]] bool worthAsking(const QString& text) override;
    [[nodiscard]] Task<ShapingOutcome> outcome(const ShapingPlan& plan, const QString& text, const QString& locale,
                                               const std::optional<AppTarget>& app) override;

private:
    Desktop& m_desktop;
    PageReader m_page;
};

} // namespace tolva
