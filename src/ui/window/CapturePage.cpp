/*
 * Shows one capture folder as a head with its actions, a line of facts and a scrolling time line
 * of words and marks. The constructor builds the frame once, and show() fills it from the files in
 * the folder, so it has to run before the buttons have a capture to act on. It leaves the folder,
 * the words and whether there are marks in members, which copying, sending and deleting read
 * later. Sending, copying and leaving the page go out through the Actions callbacks, deletion
 * through Trash.
 */
#include "ui/window/CapturePage.h"
#include "records/CaptureMeta.h"
#include "ui/window/PageParts.h"

#include "agents/Agents.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "cleanup/CleanupRecords.h"
#include "dictation/OfferText.h"
#include "ink/ImageFile.h"
#include "ink/RecordingPage.h"
#include "ink/Timeline.h"
#include "library/Library.h"
#include "platform/Trash.h"
#include "records/SessionManifest.h"
#include "records/Transcript.h"
#include "ui/kit/BackRow.h"
#include "ui/kit/Colors.h"
#include "ui/kit/ConfirmOverlay.h"
#include "ui/kit/Look.h"
#include "ui/kit/PaletteButton.h"
#include "ui/kit/PaletteMenu.h"
#include "ui/kit/WindowParts.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace tolva {
namespace {

/// The rows the page shows: what was said, row by row, or, when the words were shaped before they were pasted,
/// the shaped text that reached the app (and that Copy copies) from the time of the first row, then the marks in
/// their order. A shaped text no longer follows the heard rows, so its marks cannot stand between them.
std::vector<Timeline::Item> shownItems(std::vector<Timeline::Item> items, const std::optional<QString>& shaped)
{
    // Without a shaped text the heard rows and marks keep the order the time line gave them.
    if (!shaped)
        return items;
    const auto firstSaid = std::find_if(items.begin(), items.end(), [](const Timeline::Item& item) {
        return std::holds_alternative<Timeline::Said>(item);
    });
    // Words at 2 s, a mark at 3 s and words at 5 s become the shaped text at 2 s, then the mark at
    // 3 s. A mark at 1 s would also stand below the text, though it is earlier. With no heard row
    // at all the text gets time 0.
    std::vector<Timeline::Item> shown{
        Timeline::Said{firstSaid == items.end() ? 0 : std::get<Timeline::Said>(*firstSaid).t, *shaped}};
    std::copy_if(items.begin(), items.end(), std::back_inserter(shown),
                 [](const Timeline::Item& item) { return !std::holds_alternative<Timeline::Said>(item); });
    return shown;
}

QLabel* paragraph(const QString& text, const QColor& color = Qt::white)
{
    auto* label = new QLabel;
    WindowParts::setWrappingText(*label, text, lineHeight(TextStyle::reading));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(tolva::font(TextStyle::reading));
    // palette() returns a constant reference, so the colour is changed in a copy and set back.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

/// A row of the time line: its time, then what happened.
QWidget* timedRow(double t, QWidget* content)
{
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    auto* time = WindowParts::lineLabel(RecordingPage::clock(t), tolva::font(TextStyle::body),
                                        lineHeight(TextStyle::body), qColor(Theme::dimmed));
    // The fixed width lines up the contents of all rows on one left edge, however long the time
    // reads.
    time->setFixedWidth(44);
    // Top alignment keeps the time beside the first line of a long paragraph or a tall picture
    // instead of at its middle.
    line->addWidget(time, 0, Qt::AlignTop);
    line->addWidget(content, 1);
    auto* holder = new QWidget;
    // setLayout() makes the holder the parent of the time and the content, so deleting the holder
    // in show() removes the whole row.
    holder->setLayout(line);
    return holder;
}

/// A mark: its crop, where it was drawn and what was said while drawing, and the text seen under it.
QWidget* markView(const Path& folder, const QJsonObject& mark)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The crop's name comes from a file others write: only a file inside the capture is read.
    if (const auto crop = Files::fileInside(folder, mark.value(QLatin1String("crop")).toString())) {
        // An image that cannot be read gives a null pixmap; the picture is then left out, and the
        // caption below still appears.
        if (const QPixmap pixmap = QPixmap::fromImage(ImageFile::read(*crop)); !pixmap.isNull()) {
            auto* picture = new QLabel;
            picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // The crop is fitted into the box without distortion, and small ones are enlarged too:
            // 640×200 becomes 320×100, and 80×50 becomes 320×200.
            picture->setPixmap(pixmap.scaled(QSize(320, 200), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            column->addWidget(picture);
        }
    }
    const QString app = mark.value(QLatin1String("app")).toString();
    const QString window = mark.value(QLatin1String("window")).toString();
    // App `Files` with window `Downloads` gives `Files — Downloads`; a window that is empty or
    // also called `Files` gives just `Files`. Without an app the window stands alone, and if both
    // are missing the place is empty and stays out of the caption.
    const QString place = app.isEmpty()                       ? window
                          : window.isEmpty() || window == app ? app
                                                              : app + QStringLiteral(" — ") + window;
    QStringList caption{mark.value(QLatin1String("id")).toString()};
    if (!place.isEmpty())
        caption << place;
    if (const QString said = mark.value(QLatin1String("said")).toString(); !said.isEmpty())
        caption << QStringLiteral("“%1”").arg(said);
    column->addWidget(
        WindowParts::label(caption.join(QStringLiteral(" · ")), qColor(Theme::dimmed), WindowParts::Weight::regular));
    if (const QString text = mark.value(QLatin1String("text")).toString(); !text.isEmpty())
        column->addWidget(paragraph(QStringLiteral("On screen: ") + text, qColor(Theme::dimmed)));
    auto* holder = new QWidget;
    holder->setLayout(column);
    return holder;
}

QJsonObject readMeta(const Path& folder)
{
    // A file that cannot be read and one that is not a JSON object both end as an empty object.
    // show() then sees empty strings and false for its keys, so such a capture still opens, with
    // sending disabled.
    auto bytes = Files::read(CaptureMeta::path(folder));
    if (!bytes)
        return {};
    return QJsonDocument::fromJson(*bytes).object();
}

} // namespace

CapturePage::CapturePage(Trash& trash, Actions actions, QWidget* parent)
    : QWidget(parent), m_trash(trash), m_actions(std::move(actions)),
      m_date(WindowParts::lineLabel({}, tolva::medium(TextStyle::heading), lineHeight(TextStyle::heading))),
      m_status(WindowParts::label({}, qColor(Theme::dimmed), WindowParts::Weight::regular)),
      m_contentColumn(new QVBoxLayout), m_send(new PaletteButton)
{
    // The content's scroll view reaches the pane's right edge, its gutter standing for the right margin.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Look::paneInset, Look::paneInset, 0, Look::paneInset);
    outer->setSpacing(12);
    auto* column = new QVBoxLayout;
    // The outer layout has no right margin, so the parts that do not scroll get theirs here.
    column->setContentsMargins(0, 0, Look::paneInset, 0);
    column->setSpacing(12);
    outer->addLayout(column);
    // The chevron's glyph, not its tile, stands on the column's edge.
    auto* backLine = new QHBoxLayout;
    backLine->setContentsMargins(-BackRow::chevronInset, 0, 0, 0);
    backLine->addWidget(new BackRow(QStringLiteral("Captures"), BackRow::Place::pane, [this] {
        if (m_actions.back)
            m_actions.back();
    }));
    backLine->addStretch();
    column->addLayout(backLine);

    auto* head = new QHBoxLayout;
    head->addWidget(m_date);
    head->addStretch();
    auto* copyButton = new PaletteButton;
    WindowParts::pill(*copyButton);
    WindowParts::setPill(*copyButton, QStringLiteral("Copy"), WindowParts::Chevron::none, QStringLiteral("icon-copy"));
    connect(copyButton, &PaletteButton::clicked, this, &CapturePage::copy);
    WindowParts::pill(*m_send);
    WindowParts::setPill(*m_send, QStringLiteral("Send to"), WindowParts::Chevron::shown);
    connect(m_send, &PaletteButton::clicked, this, &CapturePage::chooseAgent);
    auto* deleteButton = new PaletteButton;
    WindowParts::pill(*deleteButton);
    WindowParts::setPill(*deleteButton, QStringLiteral("Delete"));
    connect(deleteButton, &PaletteButton::clicked, this, &CapturePage::askToDelete);
    head->addWidget(copyButton);
    head->addWidget(m_send);
    head->addWidget(deleteButton);
    column->addLayout(head);
    column->addWidget(m_status);

    auto* holder = new QWidget;
    holder->setLayout(m_contentColumn);
    m_contentColumn->setContentsMargins(0, 0, 0, 0);
    m_contentColumn->setSpacing(10);
    // The stretch factor gives the scroll view the height that the head and the status line leave
    // over.
    outer->addWidget(PageParts::scroll(holder), 1);
}

void CapturePage::show(const Path& folder)
{
    // Also called again for the same folder after a send, so everything below is read anew and
    // replaces what the previous call left.
    m_folder = folder;
    const QJsonObject meta = readMeta(folder);
    // A missing flag counts as not ready. This holds back only the send button; copying and
    // deleting stay possible.
    m_ready = meta.value(CaptureMeta::Key::sessionReady).toBool(false);
    m_send->setEnabled(m_ready);

    const auto made = Library::madeAt(folder);
    m_date->setText(made ? made->toLocalTime().toString(QStringLiteral("d MMMM yyyy, HH:mm"))
                         : Paths::lastComponent(folder));
    QStringList facts;
    if (const QString app = meta.value(QStringLiteral("app")).toString(); !app.isEmpty())
        facts << app;
    // The state is mentioned only while it is something other than done: `failed` would read
    // "transcript failed", and a finished transcript adds nothing to the line.
    if (const QString state = meta.value(CaptureMeta::Key::transcript).toString(); !state.isEmpty() && state != u"done")
        facts << QStringLiteral("transcript %1").arg(state);
    if (const QString target = meta.value(QStringLiteral("target")).toString(); !target.isEmpty())
        facts << QStringLiteral("sent to %1").arg(Agents::label(target, Agents::live()));
    const auto shaped = Cleanup::shapedText(folder);
    if (shaped)
        facts << QStringLiteral("shaped");
    m_status->setText(facts.join(QStringLiteral(" · ")));

    // The last item is the stretch added at the end of this method. It has no widget, and deleting
    // the null pointer does nothing.
    while (QLayoutItem* item = m_contentColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Kept for copy() and chooseAgent(), which hand out the words as they were when the page was
    // last filled.
    m_words = Cleanup::pastedText(folder);
    // What was said, row by row, with each mark placed after the row during which it began.
    const auto session = Json::readObject(Paths::join(folder, QLatin1String(SessionManifest::filename)));
    // A manifest that is missing or has no annotations gives an empty array, and the capture then
    // counts as one without marks. The index in a Timeline::Mark is looked up in this same array
    // below, so it must not be filtered or reordered in between.
    const QJsonArray marks = session ? session->value(QLatin1String("annotations")).toArray() : QJsonArray();
    const auto items =
        shownItems(Timeline::items(folder, meta.value(CaptureMeta::Key::transcript).toString(), marks), shaped);
    m_hasMarks = !marks.isEmpty();
    // Marks can exist without speech; the note then stands above them. A shaped text always brings
    // one Said row, so the note never appears beside it.
    if (std::none_of(items.begin(), items.end(),
                     [](const Timeline::Item& item) { return std::holds_alternative<Timeline::Said>(item); }))
        m_contentColumn->addWidget(paragraph(QStringLiteral("No words"), qColor(Theme::dimmed)));
    // Whatever is not Said is taken to be a Mark, and std::get throws on any other alternative. A
    // new kind of time line item needs its own branch here.
    for (const Timeline::Item& item : items) {
        if (const auto* said = std::get_if<Timeline::Said>(&item))
            m_contentColumn->addWidget(timedRow(said->t, paragraph(said->text)));
        else
            m_contentColumn->addWidget(timedRow(
                Timeline::timeOf(item), markView(folder, marks.at(std::get<Timeline::Mark>(item).index).toObject())));
    }
    m_contentColumn->addStretch();
}

void CapturePage::copy()
{
    if (!m_actions.copy)
        return;
    // The marks travel with the words: the sheet joins them in the same clipboard entry once it is drawn.
    // The text says where the marks are kept, as the chooser's copy does.
    m_actions.copy(OfferText::copyText(m_words, m_folder, m_hasMarks),
                   m_hasMarks ? std::optional<Path>(m_folder) : std::nullopt);
    Log::write(QStringLiteral("window: copied the words of %1%2")
                   .arg(Paths::lastComponent(m_folder), m_hasMarks ? QStringLiteral(" with its marks") : QString()));
}

void CapturePage::chooseAgent()
{
    const auto agents = Agents::live();
    std::vector<PaletteMenu::Item> items;
    if (agents.isEmpty())
        items.emplace_back(PaletteMenu::Fact{QStringLiteral("No agent is connected")});
    for (const Agents::Listener& agent : agents) {
        // The id is copied because the loop's agent is gone when the row is picked. The folder and
        // the words are read through `this` at that moment, not when the menu opens.
        items.emplace_back(PaletteMenu::DetailRow{agent.label, agent.cwd, false, [this, id = agent.id] {
                                                      if (!m_actions.send)
                                                          return;
                                                      if (auto sent = m_actions.send(m_folder, id, m_words); !sent)
                                                          Log::write(QStringLiteral("window: could not send: ") +
                                                                     sent.error().message);
                                                      // Runs after a failed send as well. Reading the
                                                      // folder again lets a target recorded in its meta by
                                                      // then show up in the status line.
                                                      show(m_folder);
                                                  }});
    }
    PaletteMenu::show(std::move(items), m_send);
}

ConfirmOverlay* CapturePage::askToDelete()
{
    return ConfirmOverlay::show(QStringLiteral("Move this capture to the Trash?"), QStringLiteral("Delete"),
                                ConfirmOverlay::Style::destructive, window(), [this] {
                                    // The copy keeps the move, the log line and the deleted
                                    // callback on one capture, even if that callback leads to
                                    // show() with another folder and so changes m_folder.
                                    const Path folder = m_folder;
                                    if (auto moved = m_trash.moveToTrash(folder); !moved) {
                                        Log::write(QStringLiteral("window: could not delete %1: %2")
                                                       .arg(Paths::lastComponent(folder), moved.error().message));
                                        // The error takes the place of the facts until the next
                                        // show(). The page stays on the capture, and the deleted
                                        // callback runs only after a move that succeeded.
                                        m_status->setText(moved.error().message);
                                        return;
                                    }
                                    if (m_actions.deleted)
                                        m_actions.deleted(folder);
                                });
}

} // namespace tolva
