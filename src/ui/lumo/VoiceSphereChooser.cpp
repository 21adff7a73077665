// The chooser row of the lumo: the buttons that finish a capture that could not be pasted on its own.
#include "ui/lumo/VoiceSphere.h"

#include "base/Log.h"
#include "settings/Theme.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/Colors.h"
#include "ui/lumo/HoverLabel.h"
#include "ui/lumo/PaletteMeter.h"
#include "ui/lumo/SphereLayerView.h"
#include "ui/lumo/WellButton.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHBoxLayout>

namespace tolva {
namespace {

// Handed to ChooserRow::width() as a function, so the row can measure text without knowing the
// font; a change of font here changes the pill's width.
double nameMeasure(const QString& text)
{
    return QFontMetricsF(AppFont::font(13, AppFont::Weight::medium)).horizontalAdvance(text);
}

} // namespace

// m_row must be filled before apply(), which builds the buttons and works out the width from it.
// Calling this while the row is showing replaces its buttons.
void VoiceSphere::chooser(std::vector<ChooserAgent> agents, std::optional<QString> paste, Offer resume, Offer check)
{
    m_meter->stop();
    m_row.agents = std::move(agents);
    m_row.pasteHint = std::move(paste);
    m_row.resumable = resume == Offer::yes;
    m_row.checkShown = check == Offer::yes;
    apply(Mode::chooser, true);
}

double VoiceSphere::chooserWidth() const { return m_row.width(nameMeasure); }

// Gives the buttons in layout order and skips items that hold no WellButton. During a fade-out the
// disarmed buttons are still in the list.
std::vector<WellButton*> VoiceSphere::rowButtons() const
{
    std::vector<WellButton*> list;
    for (int i = 0; i < m_stackLayout->count(); ++i)
        if (auto* button = qobject_cast<WellButton*>(m_stackLayout->itemAt(i)->widget()))
            list.push_back(button);
    return list;
}

void VoiceSphere::rebuildChooser()
{
    // Without this the new buttons would be added behind those of the previous row.
    clearStack();
    for (const ChooserRow::Button& button : m_row.buttons())
        addButton(button);
    m_stack->adjustSize();
}

WellButton* VoiceSphere::addButton(const ChooserRow::Button& choice)
{
    auto* button = new WellButton(m_stack);
    button->hoverKey = choice.key;
    if (choice.icon.isEmpty())
        button->setTitle(choice.title, Qt::white);
    else {
        button->setIcon(choice.icon, choice.dimmed ? qColor(Theme::dimmed) : QColor(Qt::white));
        button->setFixedSize(28, 28);
    }
    button->setHoverWell(QColor::fromRgbF(1, 1, 1, 0.12f));
    // A choice without a label falls back to its key, so the button always has a name to pass on.
    button->setAccessibleName(m_row.choiceLabel(choice.key).value_or(choice.key));
    const QString key = choice.key;
    // Each action reads the callback when clicked, so a callback replaced after the row was built is the one run.
    button->represented = [this, key] {
        // A key whose callback is unset fails its test and the remaining ones too, so the click
        // does nothing. The agent id is what follows the five characters of the prefix: "send:abc"
        // sends "abc".
        if (key == u"resume" && onResume)
            onResume();
        else if (key == u"paste" && onPaste)
            onPaste();
        else if (key == u"save" && onSave)
            onSave();
        else if (key == u"copy" && onCopy)
            onCopy();
        else if (key == u"cancel" && onCancel)
            onCancel();
        else if (key.startsWith(QStringLiteral("send:")) && onSend)
            onSend(key.mid(5));
    };
    button->onHover = [this](std::optional<QString> hovered) {
        // An empty value means no button is hovered, and refreshLabel() then drops the row's
        // label.
        m_hovered = std::move(hovered);
        refreshLabel();
        layoutPanel(m_shellWidth, false);
    };
    connect(button, &QAbstractButton::clicked, this, [this, button] { wellTapped(button); });
    m_stackLayout->addWidget(button);
    return button;
}

void VoiceSphere::wellTapped(WellButton* button)
{
    // The name is taken before the action runs, because the action may change the mode and clear
    // the row. The second log line tells how long the callback held up the event loop.
    const QString name = ChooserRow::logName(button->hoverKey);
    Log::write(
        QStringLiteral("chooser: %1 clicked, event %2ms old").arg(name, QString::number(button->clickAge(), 'f', 0)));
    QElapsedTimer took;
    took.start();
    if (button->represented)
        button->represented();
    Log::write(QStringLiteral("chooser: %1 %2ms").arg(name, QString::number(took.elapsed())));
}

void VoiceSphere::logRowPlaced() const
{
    QStringList places;
    for (WellButton* button : rowButtons()) {
        // Buttons have desktop positions worth logging only after layout, so apply() and
        // motionTick() call this once the body has settled.
        const QPoint at = button->mapToGlobal(button->rect().center());
        places.append(QStringLiteral("%1 %2,%3").arg(ChooserRow::logName(button->hoverKey)).arg(at.x()).arg(at.y()));
    }
    Log::write(QStringLiteral("chooser: buttons at ") + places.join(QStringLiteral("; ")));
}

// Also ends a running fade-out and brings the particles back to full strength, so callers need not
// reset either.
void VoiceSphere::clearStack()
{
    m_motion.fadeOutT = -1;
    m_light->setGrainAlpha(1);
    // takeAt() hands over the item, which is deleted here, but deleting it does not delete its
    // widget. The button is hidden at once and deleted later, because this can run inside that
    // button's own click handler.
    while (QLayoutItem* item = m_stackLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace tolva
