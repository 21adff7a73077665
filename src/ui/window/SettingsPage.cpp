/*
 * Runs the settings page: a sidebar of sections beside a stack that holds one page for each. A
 * choice that changes what a section shows is written to `Settings` first, told to the hook in
 * `m_actions` where there is one, and followed by `rebuild`, so the page is read back from the
 * settings rather than patched in place. Two activities outlive a rebuild, the sound check and the
 * recording of a shortcut. Their state sits in members, and both end when another section is
 * chosen or the page is hidden or destroyed.
 */
#include "ui/window/SettingsPage.h"
#include "ui/window/PageParts.h"

#include "base/AppInfo.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "platform/Platform.h"
#include "settings/KeepAudioSetting.h"
#include "settings/Settings.h"
#include "settings/ShortcutRules.h"
#include "speech/AudioMonitor.h"
#include "ui/kit/BackRow.h"
#include "ui/kit/Colors.h"
#include "ui/kit/FirstMouseSwitch.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/Look.h"
#include "ui/kit/PaletteButton.h"
#include "ui/kit/PaletteMenu.h"
#include "ui/kit/SidebarRow.h"
#include "ui/kit/WindowParts.h"
#include "ui/lumo/PaletteMeter.h"
#include "ui/lumo/VoiceStringsView.h"
#include "ui/window/KeyWords.h"
#include "ui/window/PermissionRows.h"

#include <QFileDialog>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace tolva {

// The sidebar rows and the section headings both take their text from here, so the two cannot
// drift apart. A value outside the cases gives an empty title.
QString SettingsPanel::title(Section section)
{
    switch (section) {
    case Section::general: return QStringLiteral("General");
    case Section::voice: return QStringLiteral("Voice");
    case Section::drawing: return QStringLiteral("Drawing");
    case Section::shortcuts: return QStringLiteral("Shortcuts");
    case Section::permissions: return QStringLiteral("Permissions");
    case Section::about: return QStringLiteral("About");
    }
    return {};
}

namespace {

/// The most room the library's path takes in its row, beside its two buttons.
constexpr int libraryPathWidth = 260;

QString sectionIcon(SettingsPanel::Section section)
{
    switch (section) {
    case SettingsPanel::Section::general: return QStringLiteral("icon-gear");
    case SettingsPanel::Section::voice: return QStringLiteral("icon-mic");
    case SettingsPanel::Section::drawing: return QStringLiteral("icon-pencil");
    case SettingsPanel::Section::shortcuts: return QStringLiteral("icon-keyboard");
    case SettingsPanel::Section::permissions: return QStringLiteral("icon-shield-check");
    case SettingsPanel::Section::about: return QStringLiteral("icon-text-i-circle");
    }
    return {};
}

// The button comes back without a parent; the layout of the row it is put into takes it over.
PaletteButton* pillButton(const QString& title, WindowParts::Chevron chevron = WindowParts::Chevron::none)
{
    auto* button = new PaletteButton;
    WindowParts::pill(*button);
    WindowParts::setPill(*button, title, chevron);
    return button;
}

FirstMouseSwitch* toggle(const QString& name, bool on, std::function<void(bool)> set)
{
    auto* view = new FirstMouseSwitch;
    view->setAccessibleName(name);
    view->setChecked(on);
    // Connected after `setChecked`, so showing the stored state cannot be taken for a choice and
    // written back through `set`.
    QObject::connect(view, &FirstMouseSwitch::clicked, view, std::move(set));
    return view;
}

// Zero or less means that marks stay. `QString::number` drops needless decimals, so 2.0 reads
// "After 2 s" and 2.5 reads "After 2.5 s".
QString fadeTitle(double seconds)
{
    if (seconds <= 0)
        return QStringLiteral("Never");
    return QStringLiteral("After %1 s").arg(QString::number(seconds));
}

// The same words serve two places: the detail beside a refused pen key in the drawing menu, and
// the note that replaces the prompt while a shortcut is recorded.
QString refusalNote(ShortcutRules::Refusal refusal)
{
    using R = ShortcutRules::Refusal;
    switch (refusal) {
    case R::bare: return QStringLiteral("Add Ctrl, Alt or Super");
    case R::system: return QStringLiteral("The desktop uses that one");
    case R::startAndStop: return QStringLiteral("Start and stop uses that one");
    case R::holdToCapture: return QStringLiteral("Hold to capture uses that one");
    case R::undo: return QStringLiteral("Undo mark uses that one");
    case R::clear: return QStringLiteral("Clear marks uses that one");
    }
    return {};
}

// `holdCap` is empty for both the shortcut and off, so the fallback has to tell those two apart by
// the key itself.
QString holdTitle(HoldKey key)
{
    if (auto cap = KeyWords::holdCap(key))
        return cap->name;
    return key == HoldKey::off ? QStringLiteral("Off") : QStringLiteral("The shortcut");
}

/// Lights the key caps of a shortcut's control while the pointer is over it, which shows that a click changes them.
class LightCapsUnderPointer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* control, QEvent* event) override
    {
        // The caps are looked up at the event rather than kept, so the filter holds no pointers to
        // them. Enter lights them and Leave puts them out.
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
            for (KeyCap* cap : control->findChildren<KeyCap*>())
                cap->setLit(event->type() == QEvent::Enter);
        // False lets the event go on to the button, which still needs it for its own hover and
        // clicks.
        return false;
    }
};

} // namespace

SettingsPage::SettingsPage(const Platform& platform, Actions actions, QWidget* parent)
    : QWidget(parent), m_microphone(platform.microphone), m_permissions(platform.permissions),
      m_motion(platform.motion), m_actions(std::move(actions)), m_stack(new QStackedWidget)
{
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QVBoxLayout* sideColumn = nullptr;
    QWidget* side = PageParts::sidebar(sideColumn);
    sideColumn->addWidget(new BackRow(QStringLiteral("Settings"), BackRow::Place::heading, [this] {
        if (m_actions.back)
            m_actions.back();
    }));
    // Rows are pushed in the order of `allSections`; `showSection` pairs `m_rows[i]` with
    // `allSections[i]` and relies on that order to select the right one.
    for (SettingsPanel::Section section : SettingsPanel::allSections) {
        auto* row = new SidebarRow(SettingsPanel::title(section), sectionIcon(section),
                                   [this, section] { showSection(section); });
        m_rows.push_back(row);
        sideColumn->addWidget(row);
    }
    sideColumn->addStretch();
    outer->addWidget(side);
    outer->addWidget(m_stack, 1);
    for (SettingsPanel::Section section : SettingsPanel::allSections) {
        (void)section;
        m_stack->addWidget(new QWidget);
    }
    showSection(SettingsPanel::Section::general);
}

// The body runs while the members and child widgets still exist, which both calls need. It lets go
// of the microphone, the keyboard grab and the unbound hot keys if the page goes away in the
// middle of either activity; otherwise both return at once.
SettingsPage::~SettingsPage()
{
    stopSoundCheck();
    stopRecording();
}

namespace {

/// The chord of the start/stop or the hold shortcut, only while that setting is the shortcut.
std::optional<ShortcutRules::Chord> shortcutChord(Shortcut slot)
{
    // The dictation slot is governed by the start key's setting, any other slot by the
    // hold-to-capture one. A stored combination that its setting does not use yields none, so the
    // rules do not count it as taken.
    const HoldKey key = slot == Shortcut::dictate ? Settings::holdKey() : Settings::holdToCapture();
    if (key != HoldKey::shortcut)
        return std::nullopt;
    const KeyCombo combo = Settings::shortcut(slot);
    return ShortcutRules::Chord(combo.keyCode, combo.flags());
}

} // namespace

// Stacks the heading and the given views in one column and wraps it in a scrolling page. The outer
// layout has no margins of its own, because `scrollingPage` adds the page's.
QWidget* SettingsPage::sectionPage(const QString& title, const std::vector<QWidget*>& views)
{
    auto* heading = PageParts::title(title);
    std::vector<QWidget*> all{heading};
    all.insert(all.end(), views.begin(), views.end());
    auto* column = new QWidget;
    (void)WindowParts::pageStack(all, column);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(column);
    return PageParts::scrollingPage(content);
}

// Ends what belongs to the section being left, then marks the row and builds the page. Choosing
// the section already shown builds it again as well, which brings in settings changed elsewhere.
void SettingsPage::showSection(SettingsPanel::Section section)
{
    // The test needs the old `m_section`, so it comes before the assignment. Choosing Voice again
    // while in Voice leaves a running check alone.
    if (m_section == SettingsPanel::Section::voice && section != SettingsPanel::Section::voice)
        stopSoundCheck();
    // Done while `m_section` still names the old section: `stopRecording` then redraws the
    // shortcuts with their caps, and the prompt is not left behind in the stack.
    if (m_recording)
        stopRecording();
    m_section = section;
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(SettingsPanel::allSections[i] == section);
    rebuild(section);
}

// Replaces one section's page in the stack and shows it. The enum's value serves as the stack
// index, so the sections' values must run from 0 in the order of `allSections`.
void SettingsPage::rebuild(SettingsPanel::Section section)
{
    const int place = static_cast<int>(section);
    QWidget* old = m_stack->widget(place);
    QWidget* made = nullptr;
    switch (section) {
    case SettingsPanel::Section::general: made = general(); break;
    case SettingsPanel::Section::voice: made = voice(); break;
    case SettingsPanel::Section::drawing: made = drawing(); break;
    case SettingsPanel::Section::shortcuts: made = shortcuts(); break;
    case SettingsPanel::Section::permissions: made = permissionsSection(); break;
    case SettingsPanel::Section::about: made = about(); break;
    }
    // The new page goes in at the old one's index and pushes it one place up; removing the old one
    // then restores the numbering. With section 2, the old page moves to 3 and leaves, and the
    // sections after it are back where they were.
    m_stack->insertWidget(place, made);
    m_stack->removeWidget(old);
    // Deleted later, not now: a rebuild is often started by a click on a button inside the old
    // page, whose signal is still being delivered.
    old->deleteLater();
    m_stack->setCurrentIndex(place);
}

QWidget* SettingsPage::general()
{
    // A long path is shortened in its middle, where its least telling folders are; the whole path is its tip.
    const QString path = Settings::saveDirPath();
    auto* folder = WindowParts::label(path, qColor(Theme::dimmed), WindowParts::Weight::regular);
    // Measured with the label's own font, hence after the label is made. A path that fits in 260
    // pixels comes back unchanged.
    folder->setText(folder->fontMetrics().elidedText(path, Qt::ElideMiddle, libraryPathWidth));
    folder->setToolTip(path);
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* choose = pillButton(QStringLiteral("Choose…"));
    connect(choose, &PaletteButton::clicked, this, [this] {
        const QString picked =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Library folder"), Settings::saveDirPath());
        // An empty path means the dialog was cancelled, and the library stays where it is.
        if (picked.isEmpty())
            return;
        Settings::setSaveDirPath(picked);
        Log::write(QStringLiteral("settings: library folder chosen"));
        rebuild(SettingsPanel::Section::general);
    });
    auto* open = pillButton(QStringLiteral("Open"));
    connect(open, &PaletteButton::clicked, this, [this] {
        if (m_actions.openLibrary)
            m_actions.openLibrary();
    });
    auto* buttons = new QWidget;
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(choose);
    line->addWidget(open);

    auto* keep = pillButton(KeepAudio::title(Settings::keepAudio()), WindowParts::Chevron::shown);
    connect(keep, &PaletteButton::clicked, this, [this, keep] {
        std::vector<PaletteMenu::Item> items;
        for (KeepAudio::Setting setting :
             {KeepAudio::Setting::forever, KeepAudio::Setting::days30, KeepAudio::Setting::never})
            items.emplace_back(
                PaletteMenu::Row{KeepAudio::title(setting), Settings::keepAudio() == setting, [this, setting] {
                                     // The setting is stored before the sweep is asked for, so a
                                     // sweep that reads it finds the new choice. The rebuild comes
                                     // last, to put the new title on the button.
                                     Settings::setKeepAudio(setting);
                                     if (m_actions.sweepAudio)
                                         m_actions.sweepAudio();
                                     rebuild(SettingsPanel::Section::general);
                                 }});
        PaletteMenu::show(std::move(items), keep);
    });

    auto* update = pillButton(QStringLiteral("Check for Updates…"));
    connect(update, &PaletteButton::clicked, this, [this] {
        if (m_actions.checkUpdates)
            m_actions.checkUpdates();
    });
    auto* quit = pillButton(QStringLiteral("Quit Tolva"));
    connect(quit, &PaletteButton::clicked, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });
    return sectionPage(
        SettingsPanel::title(SettingsPanel::Section::general),
        {WindowParts::group({WindowParts::row({WindowParts::label(QStringLiteral("Library")), folder}, buttons),
                             WindowParts::row(QStringLiteral("Keep audio"), keep)}),
         WindowParts::group({WindowParts::row(QStringLiteral("Spoken commands"),
                                              toggle(QStringLiteral("Spoken commands"), Settings::voiceCommands(),
                                                     [](bool on) { Settings::setVoiceCommands(on); })),
                             WindowParts::row(QStringLiteral("Share anonymous usage with update checks"),
                                              toggle(QStringLiteral("Share usage"), Settings::shareUsage(),
                                                     [](bool on) { Settings::setShareUsage(on); }))}),
         WindowParts::group({WindowParts::row(QStringLiteral("Updates"), update),
                             WindowParts::row(QStringLiteral("Tolva keeps running in the tray"), quit)})});
}

QWidget* SettingsPage::voice()
{
    // Without a microphone service the section still opens: the button says so, the menu keeps
    // just the default row, and `startSoundCheck` does nothing.
    const QString current =
        m_microphone ? AudioMonitor::currentDeviceName(*m_microphone) : QStringLiteral("No microphone");
    auto* device = pillButton(current, WindowParts::Chevron::shown);
    connect(device, &PaletteButton::clicked, this, [this, device] {
        std::vector<PaletteMenu::Item> items;
        // No stored id stands for the system default, so an empty value ticks the first row. The
        // devices are listed when the menu opens, not when the page is built, so one plugged in
        // meanwhile can appear.
        const auto chosen = Settings::micDeviceUID();
        items.emplace_back(PaletteMenu::Row{QStringLiteral("System Default"), !chosen, [this] {
                                                Settings::setMicDeviceUID(std::nullopt);
                                                soundCheckFollows(std::nullopt);
                                                rebuild(SettingsPanel::Section::voice);
                                            }});
        if (m_microphone)
            for (const AudioDevice& input : AudioMonitor::inputDevices(*m_microphone))
                items.emplace_back(PaletteMenu::Row{input.name, chosen == input.id, [this, id = input.id] {
                                                        // The order matters: the choice is stored, a running
                                                        // check is moved to the new device, and then the
                                                        // page is rebuilt with the check still going.
                                                        Settings::setMicDeviceUID(id);
                                                        soundCheckFollows(id);
                                                        rebuild(SettingsPanel::Section::voice);
                                                    }});
        PaletteMenu::show(std::move(items), device);
    });

    const auto locale = Settings::transcriptLocale();
    // An unset locale reads "Automatic"; a set one is shown by the language's name in that
    // language, so "de" reads "Deutsch".
    auto* language = pillButton(locale ? QLocale(*locale).nativeLanguageName() : QStringLiteral("Automatic"),
                                WindowParts::Chevron::shown);
    connect(language, &PaletteButton::clicked, this, [this, language] {
        std::vector<PaletteMenu::Item> items;
        const auto chosen = Settings::transcriptLocale();
        items.emplace_back(PaletteMenu::Row{QStringLiteral("Automatic"), !chosen, [this] {
                                                Settings::setTranscriptLocale(std::nullopt);
                                                rebuild(SettingsPanel::Section::voice);
                                            }});
        // Without the hook the list is empty and the menu offers just "Automatic".
        const QStringList locales = m_actions.supportedLocales ? m_actions.supportedLocales() : QStringList{};
        for (const QString& id : locales)
            items.emplace_back(PaletteMenu::Row{QLocale(id).nativeLanguageName(), chosen == id, [this, id] {
                                                    Settings::setTranscriptLocale(id);
                                                    rebuild(SettingsPanel::Section::voice);
                                                }});
        PaletteMenu::show(std::move(items), language);
    });

    // The members now point at the new page's views, so the hooks of a check that is already
    // running draw here from now on. The running state is copied from the check, since a rebuild
    // must neither stop it nor show it as stopped.
    m_strings = new VoiceStringsView;
    m_strings->setFixedSize(140, 40);
    m_strings->setRunning(soundCheckRunning());
    m_silence =
        WindowParts::label(QStringLiteral("No sound at all"), qColor(Theme::dimmed), WindowParts::Weight::regular);
    m_silence->setObjectName(QStringLiteral("soundCheckSilence"));
    m_silence->setAccessibleName(QStringLiteral("No sound from this microphone"));
    m_silence->setToolTip(m_silence->accessibleName());
    m_silence->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // As wide as the strings it takes the place of, so the button beside them does not jump when
    // one is swapped for the other.
    m_silence->setFixedWidth(140);
    m_checkButton = pillButton(soundCheckRunning() ? QStringLiteral("Stop") : QStringLiteral("Check"));
    connect(m_checkButton, &PaletteButton::clicked, this, [this] {
        if (soundCheckRunning())
            stopSoundCheck();
        else
            startSoundCheck();
    });
    auto* check = new QWidget;
    auto* line = new QHBoxLayout(check);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(m_strings);
    line->addWidget(m_silence);
    line->addWidget(m_checkButton);
    // Called once both views sit in the layout of `check`. Showing a widget that has no parent
    // would open it as a window of its own.
    showSoundHealth();
    return sectionPage(
        SettingsPanel::title(SettingsPanel::Section::voice),
        {WindowParts::group({WindowParts::row(QStringLiteral("Microphone"), device),
                             WindowParts::row(QStringLiteral("Language"), language),
                             WindowParts::row({WindowParts::label(QStringLiteral("Sound check"))}, check, 56)})});
}

// The monitor exists just as long as the check runs, so the pointer doubles as the flag and no
// second state has to be kept in step.
bool SettingsPage::soundCheckRunning() const { return m_monitor != nullptr; }

// Starts listening to the chosen microphone. A level travels from the monitor to `m_meter`, and
// from there through the meter's own hook to the strings. A second call during a check, or a call
// without a microphone, does nothing.
void SettingsPage::startSoundCheck()
{
    if (m_monitor || !m_microphone)
        return;
    m_meter = std::make_unique<PaletteMeter>();
    m_meter->onLevel = [this](float level) {
        if (m_strings)
            m_strings->setLevel(level);
    };
    m_meter->start();
    m_monitor = AudioMonitor::create(*m_microphone, Clock::system());
    // The hooks are set before `start`, so the first level or health report is not lost. They test
    // the meter and the views at each call, because the page around them can be rebuilt while the
    // check runs.
    m_monitor->onLevel = [this](float level) {
        if (m_meter)
            m_meter->push(level);
    };
    // A meter that hears nothing at all is not a quiet room: it says so in place of the strings.
    m_monitor->onHealth = [this](bool healthy) {
        m_hearsNothing = !healthy;
        if (!healthy)
            Log::write(QStringLiteral("settings: the sound check hears nothing"));
        showSoundHealth();
    };
    m_monitor->start(Settings::micDeviceUID());
    if (m_strings)
        m_strings->setRunning(true);
    if (m_checkButton)
        WindowParts::setPill(*m_checkButton, QStringLiteral("Stop"));
    Log::write(QStringLiteral("settings: sound check started"));
}

// Undoes `startSoundCheck` and resets the views to rest. It returns at once when no check runs, so
// the section change, the hiding and the destructor can each call it without asking first.
void SettingsPage::stopSoundCheck()
{
    if (!m_monitor)
        return;
    // The hooks are emptied before `stop`, so nothing the monitor reports while ending reaches the
    // page. The monitor goes before the meter it was feeding.
    m_monitor->onLevel = {};
    m_monitor->onHealth = {};
    m_monitor->stop();
    m_monitor.reset();
    m_meter.reset();
    // Cleared so that the strings come back; otherwise the note about silence would stand there
    // with no check running.
    m_hearsNothing = false;
    showSoundHealth();
    if (m_strings) {
        m_strings->setLevel(0);
        m_strings->setRunning(false);
    }
    if (m_checkButton)
        WindowParts::setPill(*m_checkButton, QStringLiteral("Check"));
    Log::write(QStringLiteral("settings: sound check ended"));
}

// Moves a running check to another microphone by starting the same monitor again, which keeps its
// hooks and the meter. An empty id means the system default. When no check runs, the stored
// setting is enough, as the next start reads it.
void SettingsPage::soundCheckFollows(const std::optional<QString>& deviceUID)
{
    if (!m_monitor)
        return;
    // The monitor lets go of the microphone it had before it opens this one, and tells when it hears it.
    m_monitor->start(deviceUID);
    Log::write(QStringLiteral("settings: the sound check follows ") + deviceUID.value_or(QStringLiteral("default")));
}

// Shows either the strings or the note, by `m_hearsNothing`. It is called after each health
// report, at the end of a check and whenever the section is built, so a rebuild during silence
// keeps the note.
void SettingsPage::showSoundHealth()
{
    if (m_strings)
        m_strings->setVisible(!m_hearsNothing);
    if (m_silence)
        m_silence->setVisible(m_hearsNothing);
}

QWidget* SettingsPage::drawing()
{
    auto* colours = new QWidget;
    auto* line = new QHBoxLayout(colours);
    line->setContentsMargins(0, 0, 0, 0);
    // The stored choice is the index into `penColorCases`, so the order of that list is part of
    // the setting's meaning.
    for (int i = 0; i < static_cast<int>(Settings::penColorCases.size()); ++i) {
        auto* button = new PaletteButton;
        button->setFixedSize(22, 22);
        // Half of the 22 pixel side, which makes the button a circle.
        button->setCornerRadius(11);
        button->setHoverWell(qColor(Settings::color(Settings::penColorCases[i])));
        button->setBorderWidth(Settings::penColorIndex() == i ? 2 : 0);
        button->setAccessibleName(Settings::rawValue(Settings::penColorCases[i]));
        connect(button, &PaletteButton::clicked, this, [this, i] {
            Settings::setPenColorIndex(i);
            rebuild(SettingsPanel::Section::drawing);
        });
        line->addWidget(button);
    }
    auto* widths = new QWidget;
    auto* widthLine = new QHBoxLayout(widths);
    widthLine->setContentsMargins(0, 0, 0, 0);
    // The position in this array is the stored width index: 0 is thin, 1 medium, 2 thick.
    const QString widthNames[] = {QStringLiteral("Thin"), QStringLiteral("Medium"), QStringLiteral("Thick")};
    for (int i = 0; i < 3; ++i) {
        auto* button = new PaletteButton;
        WindowParts::pill(*button);
        WindowParts::setPill(*button, widthNames[i], WindowParts::Chevron::none, std::nullopt,
                             Settings::penWidthIndex() == i ? WindowParts::Pill::primary : WindowParts::Pill::plain);
        connect(button, &PaletteButton::clicked, this, [this, i] {
            Settings::setPenWidthIndex(i);
            rebuild(SettingsPanel::Section::drawing);
        });
        widthLine->addWidget(button);
    }
    auto* fade = pillButton(fadeTitle(Settings::fadeHold()), WindowParts::Chevron::shown);
    connect(fade, &PaletteButton::clicked, this, [this, fade] {
        std::vector<PaletteMenu::Item> items;
        for (double seconds : Settings::fadeHolds)
            items.emplace_back(PaletteMenu::Row{fadeTitle(seconds), Settings::fadeHold() == seconds, [this, seconds] {
                                                    Settings::setFadeHold(seconds);
                                                    if (m_actions.fadeSettingChanged)
                                                        m_actions.fadeSettingChanged();
                                                    rebuild(SettingsPanel::Section::drawing);
                                                }});
        PaletteMenu::show(std::move(items), fade);
    });
    auto* pen = pillButton(KeyWords::drawCap(Settings::drawKey()).name, WindowParts::Chevron::shown);
    connect(pen, &PaletteButton::clicked, this, [this, pen] {
        std::vector<PaletteMenu::Item> items;
        const PenKeys keys = Settings::penKeys();
        for (DrawKey key : DrawKey::allCases) {
            // Worked out when the menu opens, against the keys as they are then. A start or hold
            // setting that is not a shortcut passes no chord and so cannot stand in the way.
            const auto refused =
                ShortcutRules::drawKey(key, keys, shortcutChord(Shortcut::dictate), shortcutChord(Shortcut::hold));
            items.emplace_back(PaletteMenu::DetailRow{KeyWords::drawCap(key).name,
                                                      refused ? refusalNote(*refused) : QString(),
                                                      Settings::drawKey() == key, [this, key, refused] {
                                                          // A refused key stays in the menu with its reason
                                                          // beside it, but choosing it changes nothing.
                                                          if (refused)
                                                              return;
                                                          Settings::setDrawKey(key);
                                                          if (m_actions.keysChanged)
                                                              m_actions.keysChanged();
                                                          rebuild(SettingsPanel::Section::drawing);
                                                      }});
        }
        PaletteMenu::show(std::move(items), pen);
    });
    return sectionPage(SettingsPanel::title(SettingsPanel::Section::drawing),
                       {WindowParts::group({WindowParts::row(QStringLiteral("Hold to draw"), pen),
                                            WindowParts::row(QStringLiteral("Colour"), colours),
                                            WindowParts::row(QStringLiteral("Width"), widths),
                                            WindowParts::row(QStringLiteral("Marks fade"), fade)})});
}

// Builds the start key's menu and a row for each shortcut. The slot in `m_recording` shows a
// listening cap in place of its button, so starting, refusing and ending a recording are each
// drawn by rebuilding this section.
QWidget* SettingsPage::shortcuts()
{
    auto* start = pillButton(holdTitle(Settings::holdKey()), WindowParts::Chevron::shown);
    connect(start, &PaletteButton::clicked, this, [this, start] {
        std::vector<PaletteMenu::Item> items;
        for (HoldKey key : HoldKey::allCases)
            items.emplace_back(PaletteMenu::Row{holdTitle(key), Settings::holdKey() == key, [this, key] {
                                                    // The key is stored before the hooks run, so both
                                                    // can read the new value. `keysChanged` comes before
                                                    // the hot keys are bound again.
                                                    Settings::setHoldKey(key);
                                                    if (m_actions.keysChanged)
                                                        m_actions.keysChanged();
                                                    if (m_actions.bindHotKeys)
                                                        m_actions.bindHotKeys();
                                                    rebuild(SettingsPanel::Section::shortcuts);
                                                }});
        PaletteMenu::show(std::move(items), start);
    });
    std::vector<QWidget*> rows{WindowParts::row(QStringLiteral("Start key"), start)};
    for (Shortcut slot : Shortcuts::allCases) {
        QWidget* control = nullptr;
        // Undo and clear are keys pressed with the pen key held: its cap stands before theirs, and stays while
        // a new key is awaited.
        const bool pen = slot == Shortcut::undo || slot == Shortcut::clear;
        // `m_recording` is optional; while it is empty it equals no slot, and each row gets its
        // button.
        if (m_recording == slot) {
            // A note is there after a refusal and takes the prompt's place until a key is accepted
            // or the recording ends.
            const QString text =
                m_note.isEmpty() ? (pen ? QStringLiteral("Press a key…") : QStringLiteral("Press a key or shortcut…"))
                                 : m_note;
            control = new QWidget;
            auto* line = new QHBoxLayout(control);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(3);
            if (pen)
                line->addWidget(new KeyCap(KeyWords::drawCap(Settings::drawKey()), KeyCap::Size::row,
                                           KeyCap::Place::inCombination));
            auto* listening = new ListeningCap(
                text, m_note.isEmpty() ? ListeningCap::Kind::prompt : ListeningCap::Kind::note, m_motion);
            listening->setObjectName(QStringLiteral("listening"));
            line->addWidget(listening);
        } else {
            auto* button = new PaletteButton;
            button->setAccessibleName(Shortcuts::title(slot));
            auto* caps = new QHBoxLayout(button);
            caps->setContentsMargins(6, 0, 6, 0);
            const PenKeys penKeys = Settings::penKeys();
            // Undo and clear are built from the pen keys, so their caps follow the pen key when it
            // changes; the other slots show their stored combination.
            QWidget* faces = KeyCap::row(slot == Shortcut::undo    ? KeyWords::undoKeys(penKeys)
                                         : slot == Shortcut::clear ? KeyWords::clearKeys(penKeys)
                                                                   : KeyCap::Key::keys(Settings::shortcut(slot)),
                                         KeyCap::Size::row);
            caps->addWidget(faces);
            // The 12 makes up for the two side margins of 6. Height has a floor of 34: caps 60 by
            // 24 give a button of 72 by 34, while caps 30 high raise it to 36.
            button->setFixedSize(faces->sizeHint().width() + 12, std::max(34, faces->sizeHint().height() + 6));
            // The button is the filter's parent and deletes it along with itself at the next
            // rebuild.
            button->installEventFilter(new LightCapsUnderPointer(button));
            connect(button, &PaletteButton::clicked, this, [this, slot] { startRecording(slot); });
            control = button;
        }
        rows.push_back(WindowParts::row(Shortcuts::title(slot), control));
    }
    return sectionPage(SettingsPanel::title(SettingsPanel::Section::shortcuts), {WindowParts::group(rows)});
}

// Puts a slot into recording. The hot keys are unbound first, so that a combination in use can be
// pressed here without setting off its action. Clicking another slot meanwhile moves the recording
// there and drops the old note.
void SettingsPage::startRecording(Shortcut slot)
{
    if (m_actions.unbindHotKeys)
        m_actions.unbindHotKeys();
    m_recording = slot;
    m_note.clear();
    rebuild(SettingsPanel::Section::shortcuts);
    // Taken after the rebuild, which has just replaced the button that was clicked. The grab then
    // brings key presses to this widget whichever child has the focus.
    setFocus();
    grabKeyboard();
}

// Ends a recording, whether a key was accepted or not, and gives back what `startRecording` took:
// the keyboard and the hot keys. Without a recording it does nothing, so the hot keys are not
// bound a second time by a mere hide.
void SettingsPage::stopRecording()
{
    if (!m_recording)
        return;
    // Cleared before the rebuild below, which would otherwise draw the listening cap again.
    m_recording.reset();
    m_note.clear();
    releaseKeyboard();
    if (m_actions.bindHotKeys)
        m_actions.bindHotKeys();
    if (m_section == SettingsPanel::Section::shortcuts)
        rebuild(SettingsPanel::Section::shortcuts);
}

// Tries a combination for the slot being recorded. A refusal returns its note and leaves the
// recording on, so another key can be pressed at once. An empty result means that the combination
// was stored, or that nothing was being recorded.
std::optional<QString> SettingsPage::offer(const KeyCombo& combo)
{
    if (!m_recording)
        return std::nullopt;
    const PenKeys pen = Settings::penKeys();
    const Shortcut slot = *m_recording;
    std::optional<ShortcutRules::Refusal> refused;
    // Undo and clear are pressed with the pen key held, so the key code alone is judged for them,
    // against the other pen keys and the active chords. Any other slot is judged as a whole chord,
    // with its modifiers.
    if (slot == Shortcut::undo || slot == Shortcut::clear) {
        refused = ShortcutRules::penKey(combo.keyCode, slot == Shortcut::undo, pen, shortcutChord(Shortcut::dictate),
                                        shortcutChord(Shortcut::hold));
    } else {
        refused =
            ShortcutRules::startAndStop(ShortcutRules::Chord(combo.keyCode, combo.flags()), combo.isFunctionKey(), pen);
    }
    if (refused) {
        m_note = refusalNote(*refused);
        rebuild(SettingsPanel::Section::shortcuts);
        return m_note;
    }
    // Stored before `keysChanged` and before `stopRecording`, which binds the hot keys again and
    // redraws the caps; both then work from the new combination.
    Settings::setShortcut(slot, combo);
    Log::write(QStringLiteral("settings: %1 set to %2").arg(Shortcuts::title(slot), combo.display()));
    if (m_actions.keysChanged)
        m_actions.keysChanged();
    stopRecording();
    return std::nullopt;
}

// Turns a key press into a stored combination while recording, and passes it on to the base class
// otherwise. A press that gives no usable code is dropped and the recording goes on.
void SettingsPage::keyPressEvent(QKeyEvent* event)
{
    if (!m_recording) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    // A modifier pressed on its own is the start of a combination: for Ctrl + Shift + D, the first
    // two presses end here and the third carries both as modifiers.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
        key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_AltGr)
        return;
    // Plain Escape cancels and so cannot be recorded itself; with a modifier held it goes on like
    // another key.
    if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        stopRecording();
        return;
    }
    if (!m_actions.storedKeyCode)
        return;
    // Qt's modifiers are translated one by one to the stored bits: Alt becomes `option` and Meta
    // becomes `command`. Ctrl + Shift + D ends up with `control` and `shift` set.
    uint32_t modifiers = 0;
    const Qt::KeyboardModifiers held = event->modifiers();
    if (held & Qt::ShiftModifier)
        modifiers |= KeyCombo::shift;
    if (held & Qt::ControlModifier)
        modifiers |= KeyCombo::control;
    if (held & Qt::AltModifier)
        modifiers |= KeyCombo::option;
    if (held & Qt::MetaModifier)
        modifiers |= KeyCombo::command;
    // The scan code names the physical key, not the letter the current layout gives it. The hook
    // turns it into the code the settings keep.
    const int64_t code = m_actions.storedKeyCode(event->nativeScanCode());
    // Checked in 64 bits, before the cast could wrap: -1 would otherwise become 4294967295 and be
    // offered as a key.
    if (code < 0 || code > std::numeric_limits<uint32_t>::max())
        return;
    (void)offer(KeyCombo{static_cast<uint32_t>(code), modifiers});
}

// A hidden page must not keep the microphone open or hold the keyboard. Both calls do nothing when
// their activity is not running.
void SettingsPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopSoundCheck();
    stopRecording();
}

QWidget* SettingsPage::permissionsSection()
{
    auto* again = pillButton(QStringLiteral("Check Again"));
    // Building the section again is the check: `permissionRows` asks the system anew and shows its
    // waiting state until the answer comes.
    connect(again, &PaletteButton::clicked, this, [this] { rebuild(SettingsPanel::Section::permissions); });
    std::vector<QWidget*> views;
    // Without a permissions service the rows are left out and the button stands alone.
    if (m_permissions)
        views.push_back(permissionRows(*m_permissions));
    views.push_back(WindowParts::row(std::vector<QWidget*>{}, again));
    return sectionPage(SettingsPanel::title(SettingsPanel::Section::permissions), views);
}

namespace {

/// The link to one of the maker's addresses, shown as the address itself (a mail address without its scheme);
/// a plain note when the build sets none.
QWidget* addressLink(const QUrl& address)
{
    // An empty address is invalid, and one without a scheme counts as relative; neither could be
    // opened as a link.
    if (!address.isValid() || address.isRelative())
        return WindowParts::label(QStringLiteral("Not set up in this build"), qColor(Theme::dimmed),
                                  WindowParts::Weight::regular);
    QString shown = address.path();
    if (address.scheme() != u"mailto") {
        // For a web address the host and path are shown, without the scheme or closing slashes:
        // the path "/a/b/" becomes "/a/b", and "/" becomes empty, which leaves the host alone. A
        // mail address is wholly in the path and skips this. The link itself keeps the full
        // address.
        while (shown.endsWith(QLatin1Char('/')))
            shown.chop(1);
        shown.prepend(address.host());
    }
    return new LinkLabel(shown, address);
}

} // namespace

// Nothing here changes while the page is open, so this section has no rebuild of its own. The
// update button calls the same hook as the one under General.
QWidget* SettingsPage::about()
{
    auto* update = pillButton(QStringLiteral("Check for Updates…"));
    connect(update, &PaletteButton::clicked, this, [this] {
        if (m_actions.checkUpdates)
            m_actions.checkUpdates();
    });
    return sectionPage(
        SettingsPanel::title(SettingsPanel::Section::about),
        {WindowParts::group(
             {WindowParts::row(QStringLiteral("Version"), WindowParts::label(AppInfo::version(), qColor(Theme::dimmed),
                                                                             WindowParts::Weight::regular)),
              WindowParts::row(QStringLiteral("Build"), WindowParts::label(AppInfo::build(), qColor(Theme::dimmed),
                                                                           WindowParts::Weight::regular)),
              WindowParts::row(QStringLiteral("Updates"), update)}),
         WindowParts::group({WindowParts::row(QStringLiteral("Website"), addressLink(m_actions.website)),
                             WindowParts::row(QStringLiteral("Contact"), addressLink(m_actions.contact))})});
}

} // namespace tolva
