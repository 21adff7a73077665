/*
 * Decides which engine shapes a take and with which options, from the settings and from what can
 * run at the moment. chosen() settles the model, engine() turns it into an object or null, and
 * plan() adds the options; stream() then builds a streaming shaper for plans whose engine is the
 * local one. Local work, streamed or not, goes through the one shared ShapeRunner.
 */
#include "shaping/ShapePlan.h"

#include "cleanup/Cleanup.h"
#include "settings/Settings.h"
#include "shaping/CloudEngine.h"
#include "shaping/LocalModel.h"
#include "shaping/ShapeRunner.h"
#include "shaping/ShapeStream.h"

namespace tolva {

Task<std::optional<QString>> LocalEngine::shape(const QString& text, const ShapeOptions& options,
                                                const std::optional<AppTarget>& app, const QStringList& names,
                                                const std::optional<QString>&, double timeout,
                                                const CancelToken& cancel)
{
    // The kind of app reaches the prompt only if adapting is switched on and an app is known.
    const std::optional<AppKind> kind =
        options.adapt && app ? std::optional<AppKind>(AppKinds::ofApp(*app)) : std::nullopt;
    return ShapeRunner::shared().shape(options.localPrompt(kind, names), text, timeout, cancel);
}

void LocalEngine::prewarm() { ShapeRunner::shared().prewarm(m_directory); }

ShapeModel Shape::chosen()
{
    const ShapeModel model = Settings::shapeModel();
    if (model == ShapeModel::local && !ShapeRunner::canRun())
        return ShapeModel::none;
    return model;
}

std::shared_ptr<ShapeEngine> Shape::engine(ShapeModel model)
{
    switch (model) {
    case ShapeModel::none: return nullptr;
    case ShapeModel::cloud: return std::make_shared<CloudEngine>();
    case ShapeModel::local: break;
    }
    // Asked again here because callers may pass a model that did not come from chosen().
    if (!ShapeRunner::canRun())
        return nullptr;
    if (auto folder = LocalModel::shared().modelDirectory())
        return std::make_shared<LocalEngine>(*folder);
    if (Settings::shapeCloudWhileDownloading())
        return std::make_shared<CloudEngine>();
    return nullptr;
}

bool Shape::usable() { return engine(chosen()) != nullptr; }

// Goes by the model picked, so a cloud engine standing in for the local model does not count.
bool Shape::conciseUsable() { return chosen() == ShapeModel::cloud; }

std::optional<Shape::Plan> Shape::plan()
{
    const ShapeModel model = chosen();
    auto chosenEngine = engine(model);
    if (!chosenEngine)
        return std::nullopt;
    // Read from the engine, not the model: with the local model picked and its folder absent, the
    // engine can be the cloud one while concise stays off.
    const bool cloud = dynamic_cast<CloudEngine*>(chosenEngine.get()) != nullptr;
    const ShapeOptions options =
        ShapeOptions::asked(Settings::shapeCleanup(), Settings::shapeConcise() && model == ShapeModel::cloud,
                            Settings::shapeAdapt(), cloud);
    if (!options.any())
        return std::nullopt;
    return Plan{chosenEngine, options};
}

std::shared_ptr<ShapeStream> Shape::stream(const std::optional<Plan>& plan, const std::optional<AppTarget>& front)
{
    // A local model for which the cloud engine stands in gets no stream either.
    if (!plan || !dynamic_cast<LocalEngine*>(plan->engine.get()))
        return nullptr;
    if (!Settings::shapeStream())
        return nullptr;
    const std::optional<AppKind> kind =
        plan->options.adapt && front ? std::optional<AppKind>(AppKinds::ofApp(*front)) : std::nullopt;
    return std::make_shared<ShapeStream>(
        plan->options, kind, std::nullopt,
        [](const QString& system, const QString& text, double timeout, CancelToken cancel) {
            return ShapeRunner::shared().shape(system, text, timeout, std::move(cancel));
        },
        [](const QString& text, const std::optional<QString>& locale) { return Cleanup::text(text, locale); });
}

} // namespace tolva
