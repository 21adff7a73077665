/*
 * Runs the welcome guide: a fixed-size window with a page for each step and a strip at its foot
 * where the lumo is docked. showAtLaunch() decides whether the guide is needed, show() builds the
 * window on first use and switches pages, and advance() leads on until finish() records the guide
 * as done. The current step is kept in the settings, so an unfinished guide resumes there. Docking
 * follows the window's show and hide events, which arrive through an event filter. A second,
 * permissions-only form shares the window but skips the stored step, the docking and the speech
 * model.
 */
#include "ui/welcome/Onboarding.h"

#include "base/Log.h"
#include "library/Library.h"
#include "platform/Permissions.h"
#include "settings/KeyCombo.h"
#include "settings/Settings.h"
#include "shaping/LocalModel.h"
#include "shaping/ShapeRunner.h"
#include "ui/kit/Colors.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/Look.h"
#include "ui/kit/PaletteButton.h"
#include "ui/kit/WindowParts.h"
#include "ui/lumo/GatheringLumo.h"
#include "ui/window/KeyWords.h"
#include "ui/window/PermissionRows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tolva {
namespace {

/// The height of the strip the lumo is docked in, and the height in it of the docked lumo's centre.
constexpr int dockHeight = 98;
constexpr double lumoCentreY = 58;

// The order matters: advance() uses a step's number as an index here, and show() uses the same
// number as the page's index in the stack. A new step must take the same position in the
// enumeration, in this list and in build().
constexpr std::array<Onboarding::Step, 4> steps{Onboarding::Step::permissions, Onboarding::Step::talk,
                                                Onboarding::Step::draw, Onboarding::Step::shape};

/// The guide's window: closing it ends the guide.
class WelcomeWindow : public QWidget {
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (onClose)
            onClose();
        QWidget::closeEvent(event);
    }
};

// The button has no parent yet; the layout it is put into gives it one.
PaletteButton* pillButton(const QString& title, WindowParts::Pill kind = WindowParts::Pill::plain)
{
    auto* button = new PaletteButton;
    WindowParts::pill(*button);
    WindowParts::setPill(*button, title, WindowParts::Chevron::none, std::nullopt, kind);
    return button;
}

QLabel* line(const QString& text, const QColor& color = qColor(Theme::dimmed))
{
    auto* label = WindowParts::label({}, color, WindowParts::Weight::regular);
    WindowParts::setWrappingText(*label, text, lineHeight(TextStyle::body));
    return label;
}

// Builds the frame shared by the steps. The stretch takes up the spare height, so the buttons stay
// at the foot of the page however little the body holds.
QWidget* stepPage(QWidget* title, const std::vector<QWidget*>& body, QWidget* buttons)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(36, 32, 36, 24);
    column->setSpacing(16);
    column->addWidget(title);
    for (QWidget* view : body)
        column->addWidget(view);
    column->addStretch();
    column->addWidget(buttons);
    return page;
}

// Kept in one place because the talk page starts with this text and ownStop() puts it back after
// captureChanged() has replaced it.
QString talkPrompt()
{
    return QStringLiteral("Say a sentence, then let go. The words land where the cursor is: here, for now.");
}

/// What the model on this computer is, with its size once the manifest told it.
QString localModelText(const std::optional<qint64>& bytes)
{
    const QString text = QStringLiteral("A small model reshapes your words here; it is downloaded once");
    return bytes ? QStringLiteral("%1 (%2).").arg(text, LocalModel::sizeText(*bytes)) : text + QLatin1Char('.');
}

QLabel* titleLabel(const QString& text)
{
    auto* label = WindowParts::label(text);
    label->setFont(medium(TextStyle::display));
    return label;
}

/// The step titles that show keys: the title's type, with caps of the title size among the words.
KeyCap::Line titleLine() { return {medium(TextStyle::display), Qt::white, 28, 10, KeyCap::Size::title}; }

/// Every mark of the take side by side, each in an equal share of `size`, in the order they were drawn.
QPixmap marksRow(const QList<Path>& marks, QSize size)
{
    // Marks that cannot be loaded are dropped before the shares are reckoned, so they leave no
    // hole in the row.
    QList<QPixmap> images;
    for (const Path& mark : marks)
        if (QPixmap image(mark); !image.isNull())
            images << image;
    // Also keeps the division below from meeting a count of zero.
    if (images.isEmpty() || size.isEmpty())
        return {};
    constexpr int gap = 8;
    // The gaps come off first, then the rest is divided: a width of 400 with three marks gives
    // (400 - 16) / 3 = 128 each, starting at 0, 136 and 272. Many marks in a narrow space can
    // leave nothing, and then no row is made.
    const int share = (size.width() - gap * (int(images.size()) - 1)) / int(images.size());
    if (share <= 0)
        return {};
    QPixmap row(size);
    row.fill(Qt::transparent);
    QPainter painter(&row);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < images.size(); ++i) {
        // Each mark is fitted whole into its share with its proportions kept, then centred in both
        // directions.
        const QPixmap fitted =
            images[i].scaled(QSize(share, size.height()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QPoint at(i * (share + gap) + (share - fitted.width()) / 2, (size.height() - fitted.height()) / 2);
        painter.drawPixmap(at, fitted);
    }
    return row;
}

} // namespace

// These names are written to the settings and read back by stepFromRawValue(). Renaming one makes
// a step stored under the old name unknown, and the guide then starts at the permissions.
QString Onboarding::rawValue(Step step)
{
    switch (step) {
    case Step::permissions: return QStringLiteral("permissions");
    case Step::talk: return QStringLiteral("talk");
    case Step::draw: return QStringLiteral("draw");
    case Step::shape: return QStringLiteral("shape");
    }
    return {};
}

std::optional<Onboarding::Step> Onboarding::stepFromRawValue(QStringView raw)
{
    for (Step step : steps)
        if (raw == rawValue(step))
            return step;
    return std::nullopt;
}

Onboarding& Onboarding::shared()
{
    // Created at the first call and not destroyed at exit, so no widget is torn down after the
    // application object has gone.
    static Onboarding* guide = new Onboarding;
    return *guide;
}

Onboarding::Onboarding() = default;
Onboarding::~Onboarding() = default;

bool Onboarding::visible() const { return m_window && m_window->isVisible(); }

// A finished guide leads only to the permission check. Otherwise the first launch looks for
// recordings already there and, if it finds some, counts the guide as done. In the remaining cases
// the guide opens at the stored step, or at the permissions when none is stored or its name is
// unknown.
void Onboarding::showAtLaunch()
{
    // A finished guide comes back only for a missing permission. The answer comes from a background check,
    // so that a stalled sound server never holds up the launch.
    const auto permissionsAlone = [this] {
        if (!m_permissions)
            return;
        // The answer comes later, so the guide is held weakly and its visibility is asked again
        // then: a guide opened in the meantime is not turned into the permissions-only form.
        checkPermissions(*m_permissions, [guide = QPointer<Onboarding>(this)](const Grants& grants) {
            if (!guide || grants.essentials() || guide->visible())
                return;
            // Must be set before show(), which reads it to leave the stored step alone and,
            // through the window's show event, to leave the lumo undocked.
            guide->m_permissionsOnly = true;
            guide->show(Step::permissions);
        });
    };
    if (Settings::onboardingDone()) {
        permissionsAlone();
        return;
    }
    if (!Settings::onboardingJudged()) {
        // Marked before looking, so the question is asked once. Recordings made while trying out
        // an unfinished guide therefore do not end it at the next launch.
        Settings::setOnboardingJudged(true);
        if (!Library::recordings(Settings::saveDirURL()).isEmpty()) {
            Settings::setOnboardingDone(true);
            Log::write(QStringLiteral("onboarding: captures on this computer already, the welcome is not shown"));
            permissionsAlone();
            return;
        }
    }
    const auto stored = Settings::onboardingStep();
    show(stored ? stepFromRawValue(*stored).value_or(Step::permissions) : Step::permissions);
}

// The result tells the caller whether the guide was open and has been raised; nothing is opened
// here.
bool Onboarding::bringForwardIfOpen(const QString& reason)
{
    if (!visible())
        return false;
    Log::write(QStringLiteral("onboarding: brought forward (%1)").arg(reason));
    m_window->raise();
    m_window->activateWindow();
    return true;
}

void Onboarding::captureChanged(CaptureChange change)
{
    // Only the start of a capture matters here. The note gets its prompt back from the handler
    // that ownStop() returns.
    if (!visible() || change != CaptureChange::starting)
        return;
    if (m_step == Step::talk && m_talkNote)
        WindowParts::setWrappingText(*m_talkNote, QStringLiteral("Listening… let go when you are done."),
                                     lineHeight(TextStyle::body));
}

// Says whether a capture that ends now belongs to the guide, and what to do with it. That needs
// the guide's window to be the active one and the step to be talk or draw; in any other case the
// answer is empty.
std::optional<Onboarding::Landing> Onboarding::ownStop() const
{
    if (!visible() || !m_window->isActiveWindow() || m_permissionsOnly)
        return std::nullopt;
    // The handler carries the field and the note and tests each before use. New text replaces that
    // of an earlier try.
    if (m_step == Step::talk)
        return Landing{true, [field = m_talkField, note = m_talkNote](const QString& text, const QList<Path>&) {
                           if (field)
                               field->setPlainText(text);
                           if (note)
                               WindowParts::setWrappingText(*note, talkPrompt(), lineHeight(TextStyle::body));
                       }};
    if (m_step == Step::draw)
        return Landing{false, [picture = m_drawing](const QString&, const QList<Path>& marks) {
                           if (!picture)
                               return;
                           // The row is made to the label's own size. When no mark could be
                           // loaded, the label keeps what it showed before.
                           if (const QPixmap row = marksRow(marks, picture->size()); !row.isNull())
                               picture->setPixmap(row);
                       }};
    return std::nullopt;
}

// Handed to the lumo inside a callable and not as a value, so the answer follows the step without
// docking again.
bool Onboarding::dockedClick() const
{
    return visible() && !m_permissionsOnly && (m_step == Step::talk || m_step == Step::draw);
}

// Builds the window with its pages and the dock strip, once, at the first show(). The window is
// kept in a local until it is complete and is then handed to m_window.
void Onboarding::build()
{
    auto window = std::make_unique<WelcomeWindow>();
    window->onClose = [this] { closed(); };
    // Quitting closes the window too, but leaves the guide where it was, to resume at the next launch.
    qApp->installEventFilter(this);
    window->setWindowTitle(QStringLiteral("Welcome to Tolva"));
    window->setObjectName(QStringLiteral("Welcome"));
    // The guide's steps are laid out for the one size its window has.
    window->setFixedSize(Look::size);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, qColor(Theme::graphite));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Base, Look::well());
    window->setPalette(palette);
    auto* outer = new QVBoxLayout(window.get());
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);
    // Pages are added in the order of the steps, because show() picks them by number.
    m_stack->addWidget(permissionsStep());
    m_stack->addWidget(talkStep());
    m_stack->addWidget(drawStep());
    m_stack->addWidget(shapeStep());
    // The lumo sits at the foot of the guide while it is open.
    m_dockHost = new QWidget;
    m_dockHost->setObjectName(QStringLiteral("lumoDock"));
    m_dockHost->setFixedHeight(dockHeight);
    outer->addWidget(m_dockHost);
    // Installed before the window is first shown, so that its first show event already reaches
    // windowShown() and docks the lumo.
    window->installEventFilter(this);
    m_window = std::move(window);
}

QWidget* Onboarding::permissionsStep()
{
    auto* holder = new QWidget;
    auto* rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    // The holder starts empty; refreshPermissions() fills it whenever the step is shown or Check
    // Again is pressed.
    m_permissionRows = holder;
    m_speechLine = line({});
    auto* again = pillButton(QStringLiteral("Check Again"));
    connect(again, &PaletteButton::clicked, this, &Onboarding::refreshPermissions);
    auto* next = pillButton(QStringLiteral("Continue"), WindowParts::Pill::primary);
    next->setObjectName(QStringLiteral("permissionsContinue"));
    connect(next, &PaletteButton::clicked, this, [this] {
        // A guide that came back for a permission has no further steps, so Continue just puts the
        // window away.
        if (m_permissionsOnly) {
            m_window->hide();
            return;
        }
        advance();
    });
    auto* buttons = WindowParts::row({again}, next);
    return stepPage(titleLabel(QStringLiteral("Tolva needs a few things")),
                    {line(QStringLiteral("Tolva listens only while you hold the key, and everything stays on this "
                                         "computer.")),
                     holder, m_speechLine},
                    buttons);
}

// Rebuilds the permission rows and, in the full guide, starts preparing the speech model. It can
// be called any number of times, and does nothing before the page exists.
void Onboarding::refreshPermissions()
{
    if (!m_permissionRows)
        return;
    auto* rows = static_cast<QVBoxLayout*>(m_permissionRows->layout());
    // takeAt() hands over the layout item, and deleting that does not delete its widget, so both
    // are deleted here. Otherwise the old rows would stay on the page under the new ones.
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_permissions)
        rows->addWidget(permissionRows(*m_permissions));
    // The flag keeps a second visit or Check Again from starting the preparation twice. An error
    // clears it, so that Check Again then tries once more.
    if (m_speech.prepare && !m_speechStarted && !m_permissionsOnly) {
        m_speechStarted = true;
        WindowParts::setWrappingText(*m_speechLine, QStringLiteral("Preparing the speech model…"),
                                     lineHeight(TextStyle::body));
        // Held weakly because the reports arrive over time and the label may be gone by then.
        QPointer<QLabel> label = m_speechLine;
        m_speech.prepare(
            [label](double progress, const QString& status) {
                // Progress is a fraction and is shown as a whole percentage: 0.426 reads "43 %".
                if (label)
                    WindowParts::setWrappingText(
                        *label, QStringLiteral("%1 %2 %").arg(status, QString::number(qRound(progress * 100))),
                        lineHeight(TextStyle::body));
            },
            [this, label](const QString& error) {
                if (label)
                    WindowParts::setWrappingText(*label,
                                                 error.isEmpty() ? QStringLiteral("The speech model is ready.") : error,
                                                 lineHeight(TextStyle::body));
                if (!error.isEmpty())
                    m_speechStarted = false;
            });
    }
}

QWidget* Onboarding::talkStep()
{
    const auto keys = KeyWords::startKeys();
    // With the hold key off there is no key to show, so the title asks for a click on the lumo.
    auto* title = Settings::holdKey() == HoldKey::off
                      ? static_cast<QWidget*>(titleLabel(QStringLiteral("Click the lumo and talk")))
                      : KeyCap::sentence({QStringLiteral("Hold"), keys, QStringLiteral("and talk")}, titleLine());
    m_talkField = new QPlainTextEdit;
    m_talkField->setObjectName(QStringLiteral("talkField"));
    m_talkField->setPlaceholderText(QStringLiteral("Your words appear here."));
    m_talkField->setFont(font(TextStyle::reading));
    m_talkField->setFixedHeight(120);
    m_talkField->setFrameShape(QFrame::NoFrame);
    m_talkField->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(255, 255, 255, 20); color: white; "
                                              "border-radius: 8px; padding: 6px; }"));
    m_talkNote = line(talkPrompt());
    auto* change = new LinkLabel(QStringLiteral("Change keys"), [this] {
        if (onOpenShortcuts)
            onOpenShortcuts();
    });
    auto* next = pillButton(QStringLiteral("Continue"), WindowParts::Pill::primary);
    connect(next, &PaletteButton::clicked, this, &Onboarding::advance);
    return stepPage(title, {m_talkNote, m_talkField}, WindowParts::row({change}, next));
}

QWidget* Onboarding::drawStep()
{
    const KeyCap::Key pen = KeyWords::drawCap(Settings::drawKey());
    auto* title = KeyCap::sentence(
        {QStringLiteral("Hold"), std::vector<KeyCap::Key>{pen}, QStringLiteral("and drag to draw")}, titleLine());
    m_drawing = new QLabel;
    m_drawing->setObjectName(QStringLiteral("drawing"));
    m_drawing->setFixedHeight(180);
    m_drawing->setAlignment(Qt::AlignCenter);
    // Stands until the first drawing arrives: setting a pixmap on a label replaces its text.
    m_drawing->setText(QStringLiteral("Your marks appear here."));
    QPalette palette = m_drawing->palette();
    palette.setColor(QPalette::WindowText, qColor(Theme::dimmed));
    m_drawing->setPalette(palette);
    auto* note = line(QStringLiteral("While you talk, circle something on the screen. The marks travel with your "
                                     "words, so an agent sees what you mean."));
    auto* next = pillButton(QStringLiteral("Continue"), WindowParts::Pill::primary);
    connect(next, &PaletteButton::clicked, this, &Onboarding::advance);
    // Skip and Continue do the same, so no drawing is needed to go on.
    auto* skip = new LinkLabel(QStringLiteral("Skip"), [this] { advance(); });
    return stepPage(title, {note, m_drawing}, WindowParts::row({skip}, next));
}

// Offers the shaping models as rows, each with a Choose button, and a status line for the local
// model's download. Decide Later ends the guide without changing the setting.
QWidget* Onboarding::shapeStep()
{
    struct Choice {
        ShapeModel model;
        QString title;
        QString text;
    };
    std::vector<Choice> choices{
        {ShapeModel::none, QStringLiteral("Off"), QStringLiteral("Your words as you said them, cleaned of fillers.")}};
    // The model on this computer is offered only where it can run.
    if (ShapeRunner::canRun())
        choices.push_back({ShapeModel::local, QStringLiteral("On this computer"), localModelText(std::nullopt)});
    choices.push_back(
        {ShapeModel::cloud, QStringLiteral("Cloud"), QStringLiteral("A larger model reshapes your words online.")});
    std::vector<QWidget*> rows;
    for (const Choice& choice : choices) {
        auto* pick = pillButton(QStringLiteral("Choose"));
        pick->setAccessibleName(choice.title);
        // The model is copied into the handler, as the choice it comes from is gone by the time of
        // a click.
        connect(pick, &PaletteButton::clicked, this, [this, model = choice.model] { chooseShapeModel(model); });
        auto* names = new QWidget;
        auto* stack = new QVBoxLayout(names);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        stack->addWidget(WindowParts::label(choice.title));
        auto* text = WindowParts::label(choice.text, qColor(Theme::dimmed), WindowParts::Weight::regular);
        stack->addWidget(text);
        // Kept for the local row only. Where that model cannot run they are not set, which
        // learnLocalSize() and showLocalModel() take as a sign to do nothing.
        if (choice.model == ShapeModel::local) {
            m_localText = text;
            m_localChoose = pick;
        }
        rows.push_back(WindowParts::row({names}, pick, 64));
    }
    m_localStatus = line({});
    m_localStatus->setObjectName(QStringLiteral("localModelStatus"));
    m_localStatus->hide();
    m_later = pillButton(QStringLiteral("Decide Later"));
    connect(m_later, &PaletteButton::clicked, this, &Onboarding::finish);
    return stepPage(titleLabel(QStringLiteral("Shape your words")), {WindowParts::group(rows), m_localStatus},
                    WindowParts::row(std::vector<QWidget*>{}, m_later));
}

// Can be given a null model, in which case choosing the local one simply ends the guide. The
// unique connection keeps a second call with the same model from making showLocalModel() run twice
// for each change.
void Onboarding::setLocalModel(LocalModel* model, std::function<void()> engineChanged)
{
    m_localModel = model;
    m_engineChanged = std::move(engineChanged);
    if (m_localModel)
        connect(m_localModel, &LocalModel::changed, this, &Onboarding::showLocalModel, Qt::UniqueConnection);
}

void Onboarding::chooseShapeModel(ShapeModel model)
{
    // Saved before the callback runs, so whoever is told finds the new choice in the settings.
    Settings::setShapeModel(model);
    if (m_engineChanged)
        m_engineChanged();
    // The model on this computer is downloaded once, here, while the person looks on; the guide stays until it is
    // ready or they are done waiting (the download goes on without the guide).
    if (model != ShapeModel::local || !m_localModel || m_localModel->isReady()) {
        finish();
        return;
    }
    // From here on showLocalModel() also reports a failure and offers Try Again, which it holds
    // back before a choice.
    m_localChosen = true;
    // The button changes its words but not its action: it still calls finish().
    WindowParts::setPill(*m_later, QStringLiteral("Done"), WindowParts::Chevron::none, std::nullopt,
                         WindowParts::Pill::primary);
    const LocalModel::Phase phase = m_localModel->state().phase;
    // A download already on its way is only shown, so a second one is not started.
    if (phase == LocalModel::Phase::downloading) {
        showLocalModel();
        return;
    }
    WindowParts::setWrappingText(*m_localStatus, QStringLiteral("Looking for the model…"), lineHeight(TextStyle::body));
    m_localStatus->show();
    m_localModel->fetchManifest(false,
                                [guide = QPointer<Onboarding>(this)](std::optional<LocalModel::Manifest> manifest) {
                                    // The manifest arrives later, so both the guide and its model
                                    // are tested again before use.
                                    if (!guide || !guide->m_localModel)
                                        return;
                                    if (manifest) {
                                        guide->m_localSize = manifest->totalBytes();
                                        guide->m_localModel->download(*manifest);
                                        if (guide->m_engineChanged)
                                            guide->m_engineChanged();
                                    }
                                    // Runs without a manifest too, so that "Looking for the
                                    // model…" gives way to whatever the model's state now says.
                                    guide->showLocalModel();
                                });
}

// Called at each visit to the shape step. It shows at once what is known and asks for the manifest
// only while the size is unknown and the model is not ready.
void Onboarding::learnLocalSize()
{
    if (!m_localModel || !m_localText)
        return;
    showLocalModel();
    if (m_localSize || m_localModel->isReady())
        return;
    // Only to tell the size: a manifest that cannot be read now leaves the model's state alone.
    m_localModel->fetchManifest(true,
                                [guide = QPointer<Onboarding>(this)](std::optional<LocalModel::Manifest> manifest) {
                                    if (!guide || !manifest)
                                        return;
                                    guide->m_localSize = manifest->totalBytes();
                                    guide->showLocalModel();
                                });
}

// Redraws the local model's row and status line from its present state. It keeps nothing of its
// own, so it may be called after any change, in any order.
void Onboarding::showLocalModel()
{
    if (!m_localText || !m_localModel)
        return;
    m_localText->setText(localModelText(m_localSize));
    const LocalModel::State state = m_localModel->state();
    QString status;
    switch (state.phase) {
    case LocalModel::Phase::notDownloaded: break;
    case LocalModel::Phase::downloading:
        // The fraction is cut and not rounded, so 0.999 still reads 99 and 100 appears only when
        // the fraction is full.
        status = QStringLiteral("Downloading the model… %1 %").arg(static_cast<int>(state.fraction * 100));
        break;
    case LocalModel::Phase::failed: status = QStringLiteral("The download failed: %1").arg(state.why); break;
    case LocalModel::Phase::ready: status = QStringLiteral("The model is ready."); break;
    }
    // Before a choice the step says only how large the model is; a model already there or on its way is named.
    if (!m_localChosen && state.phase != LocalModel::Phase::downloading && state.phase != LocalModel::Phase::ready)
        status.clear();
    WindowParts::setWrappingText(*m_localStatus, status, lineHeight(TextStyle::body));
    // An empty status hides the line, so it takes no room on the page.
    m_localStatus->setVisible(!status.isEmpty());
    // Try Again needs both a failure and a choice made in this guide; a failure from before leaves
    // the button at Choose.
    WindowParts::setPill(*m_localChoose, state.phase == LocalModel::Phase::failed && m_localChosen
                                             ? QStringLiteral("Try Again")
                                             : QStringLiteral("Choose"));
    m_localChoose->setEnabled(state.phase != LocalModel::Phase::downloading);
}

// Shows one step, building the window if needed. The step and the page are set before the window
// appears, because its show event docks the lumo and dockedClick() reads the step.
void Onboarding::show(Step step)
{
    if (!m_window)
        build();
    m_step = step;
    // A permissions-only visit is not stored, as the guide itself is already done.
    if (!m_permissionsOnly)
        Settings::setOnboardingStep(rawValue(step));
    if (step == Step::permissions)
        refreshPermissions();
    if (step == Step::shape)
        learnLocalSize();
    // The step's number is the page's index, in the order build() added them.
    m_stack->setCurrentIndex(static_cast<int>(step));
    Log::write(QStringLiteral("onboarding: step %1").arg(rawValue(step)));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void Onboarding::advance()
{
    if (!m_step)
        return;
    // With steps numbered from 0, talk is 1 and leads to steps[2], draw. Shape is 3, so next is 4,
    // equal to the size of the list, and the guide finishes.
    const auto next = static_cast<size_t>(*m_step) + 1;
    if (next >= steps.size()) {
        finish();
        return;
    }
    show(steps[next]);
}

// Records the end before any animation starts, so the guide counts as done even if the program
// stops during the farewell. Clearing the step leaves nothing to resume.
void Onboarding::finish()
{
    Settings::setOnboardingDone(true);
    Settings::setOnboardingStep(std::nullopt);
    Log::write(QStringLiteral("onboarding: done"));
    // The lumo takes its leave where it was docked: its dots scatter from there, then the window goes.
    if (m_window && m_window->isVisible() && m_docked && lumoClock) {
        // Place and clock are read while the lumo is still docked, so the scattering dots can take
        // over from it.
        const QPointF at = dockCentre();
        const double clock = lumoClock();
        // Cleared by hand before undocking. The hide event that follows then finds nothing to
        // change, and windowShown() does not undock a second time.
        m_docked = false;
        dockLumo(nullptr, {});
        GatheringLumo::handOver(m_window.get(), at, clock, [this] { hideWindow(); });
        return;
    }
    hideWindow();
}

void Onboarding::hideWindow()
{
    // Raised while the window hides, so that closed() ignores a close event coming in that time.
    m_finishing = true;
    if (m_window)
        m_window->hide();
    m_finishing = false;
}

QPointF Onboarding::dockCentre() const
{
    // Maps the lumo's centre in the strip to window coordinates: in a strip 640 wide that is the
    // point (320, 58), moved by the strip's place in the window.
    return m_dockHost->mapTo(m_window.get(), QPointF(m_dockHost->width() / 2.0, lumoCentreY));
}

// Watches the application for quitting and the window for being shown or hidden. It only notes
// these events and passes them on.
bool Onboarding::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the event before the application acts on it, so closed() already finds the
    // flag set when the windows are then closed.
    if (watched == qApp && event->type() == QEvent::Quit)
        m_quitting = true;
    if (m_window && watched == m_window.get() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        windowShown(event->type() == QEvent::Show);
    return QObject::eventFilter(watched, event);
}

// Docks the lumo when the window appears and releases it when the window goes. Without a dockLumo
// callback there is nothing to do.
void Onboarding::windowShown(bool shown)
{
    if (!dockLumo)
        return;
    // A guide that only asks for permissions leaves the lumo where it is.
    const bool dock = shown && !m_permissionsOnly;
    // Repeated events of the same kind change nothing, and neither does hiding a permissions-only
    // guide that never docked.
    if (dock == m_docked)
        return;
    // Says that docking is wanted, not that it has happened: at the first opening the lumo arrives
    // only after the gathering.
    m_docked = dock;
    if (!dock) {
        // A window hidden in mid-animation takes the gathering dots with it.
        if (m_gathering)
            m_gathering->deleteLater();
        dockLumo(nullptr, {});
        return;
    }
    // The gathering plays at the first opening in this run; later openings dock the lumo at once.
    if (!m_opened) {
        m_opened = true;
        gatherThenDock();
        return;
    }
    dockLumo(m_dockHost, [this] { return dockedClick(); });
}

void Onboarding::gatherThenDock()
{
    // The dots fly in from outside the window to a large lumo in its middle, then glide down to where the lumo
    // docks; there the lumo itself takes over from them.
    auto* gathering = new GatheringLumo(m_window.get());
    m_gathering = gathering;
    gathering->setObjectName(QStringLiteral("gatheringLumo"));
    gathering->setGeometry(m_window->rect());
    gathering->show();
    gathering->raise();
    // A little above the true middle: in a window 600 high the large lumo gathers at 252.
    const QPointF middle(m_window->width() / 2.0, m_window->height() * 0.42);
    gathering->spread(middle, 2.4);
    // The view belongs to the window: its completions never run once the window and the guide are gone.
    gathering->gather(1.2, [this, gathering] {
        gathering->settle(dockCentre(), 1, 0.8, [this, gathering] {
            gathering->deleteLater();
            // The window may have been hidden during the flight, and then the lumo must not be
            // docked into it.
            if (m_docked)
                dockLumo(m_dockHost, [this] { return dockedClick(); });
        });
    });
}

// Records the guide as done when the person closes its window. When it is finishing or the program
// is quitting, the settings are left as they are.
void Onboarding::closed()
{
    // Closing the guide's window skips the rest of it, except when it only asked for permissions.
    if (m_finishing || m_quitting || m_permissionsOnly)
        return;
    Settings::setOnboardingDone(true);
    Log::write(QStringLiteral("onboarding: closed"));
}

} // namespace tolva
