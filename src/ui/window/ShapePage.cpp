#include "ui/window/ShapePage.h"
#include "ui/window/PageParts.h"

#include "settings/Settings.h"
#include "ui/kit/Colors.h"
#include "ui/kit/FirstMouseSwitch.h"
#include "ui/kit/Look.h"
#include "ui/kit/PaletteButton.h"
#include "ui/kit/PaletteMenu.h"
#include "ui/kit/WindowParts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolva {
namespace {

QString engineTitle(ShapeModel model)
{
    switch (model) {
    case ShapeModel::none: return QStringLiteral("Off");
    case ShapeModel::cloud: return QStringLiteral("Cloud");
    case ShapeModel::local: return QStringLiteral("On this computer");
    }
    return {};
}

struct Option {
    QString title;
    bool (*get)();
    void (*set)(bool);
};

} // namespace

ShapePage::ShapePage(QWidget* parent) : QWidget(parent), m_engine(new PaletteButton)
{
    auto* title = PageParts::title(QStringLiteral("Shape"));
    WindowParts::pill(*m_engine);
    m_engine->setAccessibleName(QStringLiteral("Engine"));
    connect(m_engine, &PaletteButton::clicked, this, &ShapePage::chooseEngine);

    const std::vector<Option> options{
        {QStringLiteral("Clean up the words"), &Settings::shapeCleanup, &Settings::setShapeCleanup},
        {QStringLiteral("Adapt to the app in front"), &Settings::shapeAdapt, &Settings::setShapeAdapt},
        {QStringLiteral("Make it concise"), &Settings::shapeConcise, &Settings::setShapeConcise},
        {QStringLiteral("Use the cloud while the model downloads"), &Settings::shapeCloudWhileDownloading,
         &Settings::setShapeCloudWhileDownloading},
    };
    std::vector<QWidget*> rows;
    for (const Option& option : options) {
        auto* toggle = new FirstMouseSwitch;
        toggle->setAccessibleName(option.title);
        connect(toggle, &FirstMouseSwitch::toggled, this, [set = option.set](bool on) { set(on); });
        m_switches.emplace_back(toggle, option.get);
        rows.push_back(WindowParts::row(option.title, toggle));
    }

    auto* column = new QWidget;
    (void)WindowParts::pageStack({title, WindowParts::group({WindowParts::row(QStringLiteral("Engine"), m_engine)}),
                                  WindowParts::label(QStringLiteral("Options")), WindowParts::group(rows)},
                                 column);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Look::paneInset, Look::paneInset, Look::paneInset, Look::paneInset);
    outer->addWidget(column);
    outer->addStretch();
    reload();
}

void ShapePage::reload()
{
    WindowParts::setPill(*m_engine, engineTitle(Settings::shapeModel()), WindowParts::Chevron::shown);
    for (auto& [view, get] : m_switches) {
        auto* toggle = static_cast<FirstMouseSwitch*>(view);
        toggle->setChecked(get());
    }
}

void ShapePage::chooseEngine()
{
    std::vector<PaletteMenu::Item> items;
    for (ShapeModel model : {ShapeModel::none, ShapeModel::cloud, ShapeModel::local})
        items.emplace_back(PaletteMenu::Row{engineTitle(model), Settings::shapeModel() == model, [this, model] {
                                                Settings::setShapeModel(model);
                                                reload();
                                            }});
    PaletteMenu::show(std::move(items), m_engine);
}

} // namespace tolva
