/*
 * Lets a person pick the engine that reshapes words, store an access key, download the local model
 * and set options. The constructor builds the controls once; reload() refills them from the stored
 * choices and the model's state, and runs after construction, on show, on LocalModel::changed and
 * after an engine choice. Work on the key store runs in the background and returns to the main
 * thread, where a QPointer tells whether the page still exists. Both learnSize() and
 * askToDownload() read the manifest and leave its size in m_size for showModelState().
 */
#include "ui/window/ShapePage.h"
#include "ui/window/PageParts.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "settings/Settings.h"
#include "shaping/LocalModel.h"
#include "shaping/ShapeKey.h"
#include "shaping/ShapePlan.h"
#include "shaping/ShapeRunner.h"
#include "ui/kit/Colors.h"
#include "ui/kit/ConfirmOverlay.h"
#include "ui/kit/FirstMouseSwitch.h"
#include "ui/kit/Look.h"
#include "ui/kit/PaletteButton.h"
#include "ui/kit/PaletteMenu.h"
#include "ui/kit/WindowParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tolva {
namespace {

// The titles serve the engine button as well as the rows of its menu. The switch has no default,
// so a compiler that checks enum switches can point out an engine without a title; the empty
// string covers a value outside the enum.
QString engineTitle(ShapeModel model)
{
    switch (model) {
    case ShapeModel::none: return QStringLiteral("Off");
    case ShapeModel::cloud: return QStringLiteral("Cloud");
    case ShapeModel::local: return QStringLiteral("On this computer");
    }
    return {};
}

// Ties one switch to one setting through plain function pointers. The setter runs on a click, and
// the getter is kept in m_switches for reload(). Pointers can also be compared, which the
// constructor uses to pick out single rows.
struct Option {
    QString title;
    bool (*get)();
    void (*set)(bool);
};

/// The engines a person may pick here: the model on this computer only where it can run.
std::vector<ShapeModel> offeredEngines()
{
    // Asked each time the menu is built, so the offer follows what canRun() says at that moment.
    if (ShapeRunner::canRun())
        return {ShapeModel::none, ShapeModel::cloud, ShapeModel::local};
    return {ShapeModel::none, ShapeModel::cloud};
}

} // namespace

// The model may be null: the Download button then stays hidden, and learnSize() and
// askToDownload() return at once.
ShapePage::ShapePage(LocalModel* model, std::function<void()> engineChanged, QWidget* parent)
    : QWidget(parent), m_model(model), m_engineChanged(std::move(engineChanged)), m_engine(new PaletteButton),
      m_key(new QLineEdit), m_keyState(WindowParts::label({}, qColor(Theme::dimmed), WindowParts::Weight::regular)),
      m_modelState(WindowParts::label({}, qColor(Theme::dimmed), WindowParts::Weight::regular)),
      m_progress(new QProgressBar), m_download(new PaletteButton),
      m_engineNote(WindowParts::label({}, qColor(Theme::dimmed), WindowParts::Weight::regular))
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
        // The setter is captured by value because the options vector ends with the constructor,
        // while the switch lives on; a captured reference to the option would dangle.
        connect(toggle, &FirstMouseSwitch::clicked, this, [set = option.set](bool on) { set(on); });
        m_switches.emplace_back(toggle, option.get);
        rows.push_back(WindowParts::row(option.title, toggle));
        // The setter tells which row this is, whatever its title or place. Both options must stay
        // in the list, since reload() uses m_conciseRow and m_whileDownloadingRow without a null
        // check.
        if (option.set == &Settings::setShapeConcise)
            m_conciseRow = rows.back();
        if (option.set == &Settings::setShapeCloudWhileDownloading)
            m_whileDownloadingRow = rows.back();
    }

    // A stored key is not put back into this field; the label beside it only says whether there is
    // one.
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setPlaceholderText(QStringLiteral("Access key"));
    m_key->setAccessibleName(QStringLiteral("Access key"));
    m_key->setMinimumWidth(220);
    connect(m_key, &QLineEdit::returnPressed, this, &ShapePage::saveKey);
    auto* save = new PaletteButton;
    WindowParts::pill(*save);
    WindowParts::setPill(*save, QStringLiteral("Save"));
    connect(save, &PaletteButton::clicked, this, &ShapePage::saveKey);
    auto* keyControls = new QWidget;
    auto* keyLine = new QHBoxLayout(keyControls);
    keyLine->setContentsMargins(0, 0, 0, 0);
    keyLine->addWidget(m_key);
    keyLine->addWidget(save);

    // The bar counts whole percents, as showModelState() sets them: a fraction of 0.5 becomes 50.
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(160, 6);
    WindowParts::pill(*m_download);
    WindowParts::setPill(*m_download, QStringLiteral("Download"));
    connect(m_download, &PaletteButton::clicked, this, &ShapePage::askToDownload);
    auto* modelControls = new QWidget;
    auto* modelLine = new QHBoxLayout(modelControls);
    modelLine->setContentsMargins(0, 0, 0, 0);
    modelLine->addWidget(m_progress);
    modelLine->addWidget(m_download);
    // The whole page is reloaded, not just the model's row, because the note under the engine also
    // depends on whether the model is there.
    if (m_model)
        connect(m_model, &LocalModel::changed, this, &ShapePage::reload);

    m_localTitle = WindowParts::label(QStringLiteral("On this computer"));
    m_localGroup = WindowParts::group(
        {WindowParts::row({WindowParts::label(QStringLiteral("Model")), m_modelState}, modelControls)});
    auto* column = new QWidget;
    (void)WindowParts::pageStack(
        {title,
         WindowParts::group({WindowParts::row({WindowParts::label(QStringLiteral("Engine")), m_engineNote}, m_engine)}),
         WindowParts::label(QStringLiteral("Cloud")),
         WindowParts::group(
             {WindowParts::row({WindowParts::label(QStringLiteral("Access key")), m_keyState}, keyControls)}),
         m_localTitle, m_localGroup, WindowParts::label(QStringLiteral("Options")), WindowParts::group(rows)},
        column);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(column);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(PageParts::scrollingPage(content));
    // This comes last because reload() touches the local group, the two optional rows and the
    // switches, which must all exist by then.
    reload();
}

void ShapePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reload();
    learnSize();
    // The key store may block for a moment: it is asked off the main thread.
    runInBackground([page = QPointer<ShapePage>(this)] {
        // Only a yes or no goes back to the main thread, not the key itself.
        const bool saved = ShapeKey::read().has_value();
        runOnMain([page, saved] {
            if (page)
                page->m_keyState->setText(saved ? QStringLiteral("saved") : QStringLiteral("none saved"));
        });
    });
}

// Serves both the Save button and Return in the field. Spaces and line ends around a pasted key
// are dropped, and an empty field returns early, so it can't overwrite a stored key.
void ShapePage::saveKey()
{
    const QString key = m_key->text().trimmed();
    if (key.isEmpty())
        return;
    // The field is emptied before the outcome is known, so after a failed write the key has to be
    // typed again.
    m_key->clear();
    m_keyState->setText(QStringLiteral("saving…"));
    runInBackground([page = QPointer<ShapePage>(this), key] {
        const Result<void> written = ShapeKey::write(key);
        const QString why = written ? QString() : written.error().message;
        runOnMain([page, why] {
            // Logged before the page is checked, so a failure is still recorded when the page has
            // gone in the meantime.
            if (!why.isEmpty())
                Log::write(QStringLiteral("shape: the access key was not saved: ") + why);
            if (page)
                page->m_keyState->setText(why.isEmpty() ? QStringLiteral("saved")
                                                        : QStringLiteral("not saved: ") + why);
        });
    });
}

void ShapePage::learnSize()
{
    // Nothing is fetched without a model store, after an earlier try, when askToDownload() has
    // already found the size, or where the model can't run.
    if (!m_model || m_askedSize || m_size || !ShapeRunner::canRun())
        return;
    const LocalModel::Phase phase = m_model->state().phase;
    if (phase != LocalModel::Phase::notDownloaded && phase != LocalModel::Phase::failed)
        return;
    // Set before the answer arrives, so showing the page again meanwhile doesn't start a second
    // fetch.
    m_askedSize = true;
    m_model->fetchManifest(true, [page = QPointer<ShapePage>(this)](std::optional<LocalModel::Manifest> manifest) {
        // A manifest that could not be read is not asked for again until Download is pressed.
        if (page && manifest && manifest->totalBytes()) {
            page->m_size = manifest->totalBytes();
            page->showModelState();
        }
    });
}

void ShapePage::askToDownload()
{
    if (!m_model)
        return;
    // The manifest is fetched on each press even if the size is known, so the size in the question
    // and the files downloaded come from the same manifest.
    m_model->fetchManifest(false, [page = QPointer<ShapePage>(this)](std::optional<LocalModel::Manifest> manifest) {
        if (!page || !manifest || !page->m_model)
            return;
        const std::optional<qint64> bytes = manifest->totalBytes();
        // Without a total there is no size to ask about, so no question appears.
        if (!bytes)
            return;
        page->m_size = bytes;
        page->showModelState();
        ConfirmOverlay::show(
            QStringLiteral("Download the model for this computer? It takes %1.").arg(LocalModel::sizeText(*bytes)),
            QStringLiteral("Download"), ConfirmOverlay::Style::primary, page->window(), [page, manifest] {
                // Checked again because the answer may come long after the question, when the page
                // may be gone.
                if (!page || !page->m_model)
                    return;
                page->m_model->download(*manifest);
                // The helper follows the model once it is in place, a hold left by memory pressure lifted.
                if (page->m_engineChanged)
                    page->m_engineChanged();
            });
    });
}

void ShapePage::showModelState()
{
    const LocalModel::State state = m_model ? m_model->state() : LocalModel::State{};
    m_progress->setVisible(state.phase == LocalModel::Phase::downloading);
    // The cast cuts off the fraction of a percent: 0.999 shows as 99, and 100 appears only when
    // the fraction reaches 1.
    m_progress->setValue(static_cast<int>(state.fraction * 100));
    // The button stays after a failure too, so the download can be tried again.
    m_download->setVisible(
        m_model && (state.phase == LocalModel::Phase::notDownloaded || state.phase == LocalModel::Phase::failed));
    // Used only in the "not downloaded" text, and left empty while the size is unknown.
    const QString size = m_size ? QStringLiteral(", ") + LocalModel::sizeText(*m_size) : QString();
    switch (state.phase) {
    case LocalModel::Phase::notDownloaded: m_modelState->setText(QStringLiteral("not downloaded") + size); break;
    case LocalModel::Phase::downloading:
        m_modelState->setText(QStringLiteral("downloading, %1 %").arg(static_cast<int>(state.fraction * 100)));
        break;
    case LocalModel::Phase::failed: m_modelState->setText(QStringLiteral("download failed: ") + state.why); break;
    case LocalModel::Phase::ready: m_modelState->setText(QStringLiteral("ready")); break;
    }
}

void ShapePage::reload()
{
    showModelState();
    // The page shows the engine in effect: a chosen local model that cannot run here counts as none.
    const ShapeModel chosen = Shape::chosen();
    WindowParts::setPill(*m_engine, engineTitle(chosen), WindowParts::Chevron::shown);
    m_engineNote->setText(chosen != ShapeModel::none && !Shape::usable()
                              ? QStringLiteral("nothing is shaped until the model is downloaded")
                              : QString());
    const bool local = ShapeRunner::canRun();
    m_localTitle->setVisible(local);
    m_localGroup->setVisible(local);
    // Only the cloud's model makes a text concise; elsewhere the switch would do nothing.
    m_conciseRow->setVisible(Shape::conciseUsable());
    // The cloud stands in only for a local model that is still on its way.
    m_whileDownloadingRow->setVisible(chosen == ShapeModel::local);
    // The getters are called afresh, so a switch also follows a setting changed outside this page.
    for (auto& [view, get] : m_switches) {
        // The cast holds because the constructor puts nothing but FirstMouseSwitch objects into
        // m_switches.
        auto* toggle = static_cast<FirstMouseSwitch*>(view);
        toggle->setChecked(get());
    }
}

// The menu marks the engine in effect, read from Shape::chosen() rather than from the stored
// setting.
void ShapePage::chooseEngine()
{
    std::vector<PaletteMenu::Item> items;
    for (ShapeModel model : offeredEngines())
        items.emplace_back(PaletteMenu::Row{engineTitle(model), Shape::chosen() == model, [this, model] {
                                                // The setting is stored first, so both reload() and
                                                // the engineChanged callback already find the new
                                                // choice. Picking the marked engine again runs the
                                                // same steps.
                                                Settings::setShapeModel(model);
                                                reload();
                                                if (m_engineChanged)
                                                    m_engineChanged();
                                            }});
    PaletteMenu::show(std::move(items), m_engine);
}

} // namespace tolva
