#pragma once

#include "shaping/Shape.h"

#include "dictation/FieldReader.h"

#include <memory>

namespace tolva {

/// The person's shaping options: the shaping stage's own type.
using ShapingOptions = ShapeOptions;

/// The chosen engine and the person's options, made when a take starts.
struct ShapingPlan {
    QString engine; ///< "local" or "cloud"
    ShapingOptions options;
    [[nodiscard]] bool isLocal() const { return engine == QLatin1String("local"); }
};

/// What became of the shaping of a take: the shaping stage's own type.
using ShapingOutcome = Shape::Outcome;

/// The streaming shaper of one take, fed while the person talks.
class ShapingStream {
public:
    virtual ~ShapingStream() = default;
    virtual void heard(const QString& text, const QString& locale) = 0;
    virtual void end() = 0;
    /// The streamed shaping of the whole take, within the budget; returns at once.
    [[nodiscard]] virtual Task<ShapingOutcome> outcome(const QString& text, const QString& locale,
                                                       const ShapingPlan& plan,
                                                       const std::optional<AppTarget>& app) = 0;
};

/// Reshaping a take's words with a language model, within a time budget.
class Shaper {
public:
    virtual ~Shaper() = default;
    /// None when no engine is chosen or no option is on.
    [[nodiscard]] virtual std::optional<ShapingPlan> plan() = 0;
    virtual void prewarm(const ShapingPlan& plan) = 0;
    [[nodiscard]] virtual std::shared_ptr<ShapingStream> stream(const std::optional<ShapingPlan>& plan,
                                                                std::optional<int32_t> pid) = 0;
    [[nodiscard]] virtual bool worthAsking(const QString& text) = 0;
    /// Shapes within the budget and applies the acceptance test; returns at once.
    [[nodiscard]] virtual Task<ShapingOutcome> outcome(const ShapingPlan& plan, const QString& text,
                                                       const QString& locale, const std::optional<AppTarget>& app) = 0;
};

} // namespace tolva
