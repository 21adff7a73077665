#include "app/ShapingShaper.h"

#include "base/SerialQueue.h"
#include "insertion/FieldTarget.h"
#include "platform/Desktop.h"
#include "shaping/AppKind.h"
#include "shaping/CloudEngine.h"
#include "shaping/LocalModel.h"
#include "shaping/ShapePlan.h"
#include "shaping/ShapeStream.h"

namespace tolva {
namespace {

std::shared_ptr<ShapeEngine> engineOf(const ShapingPlan& plan)
{
    // The helper serves whichever model the runner runs; the folder only matters for warming it up.
    if (plan.isLocal())
        return std::make_shared<LocalEngine>(LocalModel::shared().modelDirectory().value_or(Path()));
    return std::make_shared<CloudEngine>();
}

std::optional<QString> localeOf(const QString& locale)
{
    return locale.isEmpty() ? std::nullopt : std::optional<QString>(locale);
}

/// The shaping stage's streaming shaper of one take, as the controller feeds it.
class StageStream final : public ShapingStream {
public:
    explicit StageStream(std::shared_ptr<ShapeStream> stream) : m_stream(std::move(stream)) {}

    void heard(const QString& text, const QString& locale) override { m_stream->heard(text, localeOf(locale)); }
    void end() override { m_stream->end(); }
    [[nodiscard]] Task<ShapingOutcome> outcome(const QString& text, const QString& locale, const ShapingPlan& plan,
                                               const std::optional<AppTarget>& app) override
    {
        return m_stream->outcome(text, localeOf(locale), plan.options, app, engineOf(plan), std::nullopt);
    }

private:
    std::shared_ptr<ShapeStream> m_stream;
};

} // namespace

ShapingShaper::ShapingShaper(Desktop& desktop, PageReader page) : m_desktop(desktop), m_page(std::move(page)) {}

std::optional<ShapingPlan> ShapingShaper::plan()
{
    const std::optional<Shape::Plan> made = Shape::plan();
    if (!made)
        return std::nullopt;
    return ShapingPlan{made->engine->name(), made->options};
}

void ShapingShaper::prewarm(const ShapingPlan& plan)
{
    if (plan.isLocal() && !LocalModel::shared().modelDirectory())
        return;
    engineOf(plan)->prewarm();
}

std::shared_ptr<ShapingStream> ShapingShaper::stream(const std::optional<ShapingPlan>& plan, std::optional<int32_t> pid)
{
    if (!plan)
        return nullptr;
    // Only the adapt option tells the model the kind of app, so only then is the app in front looked up.
    std::optional<AppTarget> front;
    if (plan->options.adapt && pid && *pid > 0)
        if (const std::optional<FrontWindow> window = m_desktop.frontWindow(); window && window->pid == *pid)
            front = AppTarget::of(*window);
    std::shared_ptr<ShapeStream> made = Shape::stream(Shape::Plan{engineOf(*plan), plan->options}, front);
    if (!made)
        return nullptr;
    // A browser's kind depends on its page, which takes a slower look at the accessibility tree.
    if (front && FieldTarget::isBrowser(front->bundle()) && m_page)
        runInBackground([weak = std::weak_ptr<ShapeStream>(made), page = m_page, pid = *pid] {
            if (const std::optional<AppTarget> app = page(pid))
                if (const std::shared_ptr<ShapeStream> stream = weak.lock())
                    stream->retarget(AppKinds::ofApp(*app));
        });
    return std::make_shared<StageStream>(std::move(made));
}

bool ShapingShaper::worthAsking(const QString& text) { return Shape::worthAsking(text); }

Task<ShapingOutcome> ShapingShaper::outcome(const ShapingPlan& plan, const QString& text, const QString& locale,
                                            const std::optional<AppTarget>& app)
{
    return engineOf(plan)->outcome(text, localeOf(locale), plan.options, app);
}

} // namespace tolva
