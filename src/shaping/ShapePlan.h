#pragma once

#include "base/Paths.h"
#include "settings/Settings.h"
#include "shaping/Shape.h"

#include <memory>

namespace tolva {

class ShapeStream;

/// The local model's engine: hands the text to the helper process of the model installed in `directory`.
class LocalEngine : public ShapeEngine {
public:
    explicit LocalEngine(Path directory) : m_directory(std::move(directory)) {}
    [[nodiscard]] QString name() const override { return QStringLiteral("local"); }
    [[nodiscard]] Task<std::optional<QString>> shape(const QString& text, const ShapeOptions& options,
                                                     const std::optional<AppTarget>& app, const QStringList& names,
                                                     const std::optional<QString>& locale, double timeout,
                                                     const CancelToken& cancel) override;
    void prewarm() override;
    [[nodiscard]] const Path& directory() const { return m_directory; }

private:
    Path m_directory;
};

namespace Shape {

/// The engine and options of one take.
struct Plan {
    std::shared_ptr<ShapeEngine> engine;
    ShapeOptions options;
};

/// The shaping model in effect: the user's choice, except that a local model that cannot run counts as none.
[[nodiscard]] ShapeModel chosen();
/// The engine that shapes for `model`: none, the cloud engine or the local one (the cloud engine stands in for a
/// local model that is not ready when the user allowed it).
[[nodiscard]] std::shared_ptr<ShapeEngine> engine(ShapeModel model);
[[nodiscard]] inline std::shared_ptr<ShapeEngine> engine() { return engine(chosen()); }
[[nodiscard]] bool usable();
[[nodiscard]] bool conciseUsable();
/// The plan of the take that is starting; nothing when nothing is to be shaped. Main thread.
[[nodiscard]] std::optional<Plan> plan();
/// The streaming shaper of a take shaped by the local engine, unless the "shapeStream" setting is false.
/// `front` is the app in front when the take starts.
[[nodiscard]] std::shared_ptr<ShapeStream> stream(const std::optional<Plan>& plan,
                                                  const std::optional<AppTarget>& front);

} // namespace Shape
} // namespace tolva
