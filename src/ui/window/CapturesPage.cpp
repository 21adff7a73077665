/*
 * Shows the captures as two-line rows under a search field, and swaps in a placard when there are
 * none. The index reports a change through onChange; the page hands the captures to the model,
 * which filters its full list into the shown one and resets the view. A delegate paints the rows
 * from the model's roles, and a click passes the row's folder to onOpenCapture. The index is
 * started when the page is shown and stopped when it is hidden.
 */
#include "ui/window/CapturesPage.h"
#include "ui/window/PageParts.h"

#include "base/Time.h"
#include "dictionary/DictionaryEvents.h"
#include "ink/RecordingPage.h"
#include "settings/KeyCombo.h"
#include "settings/Settings.h"
#include "ui/kit/Colors.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/Look.h"
#include "ui/kit/WindowParts.h"
#include "ui/window/KeyWords.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tolva {
namespace {

// The date is turned into local time first. Marks are named only when there are some: 0 adds
// nothing, 1 gives "1 mark", 3 gives "3 marks", so the line has two or three parts.
QString detail(const CaptureIndex::Capture& capture)
{
    QStringList parts{capture.date.toLocalTime().toString(QStringLiteral("d MMM yyyy, HH:mm")),
                      RecordingPage::clock(capture.duration)};
    if (capture.marks > 0)
        parts << (capture.marks == 1 ? QStringLiteral("1 mark") : QStringLiteral("%1 marks").arg(capture.marks));
    return parts.join(QStringLiteral(" · "));
}

// The transcript is used only in the words state, so a pending capture never shows as a blank row.
// Whatever leaves the switch without returning reads "No words".
QString line(const CaptureIndex::Capture& capture)
{
    switch (capture.state) {
    case CaptureIndex::Capture::State::words: return capture.text;
    case CaptureIndex::Capture::State::pending: return QStringLiteral("Transcribing…");
    case CaptureIndex::Capture::State::noWords: break;
    }
    return QStringLiteral("No words");
}

/// Two lines per capture: its words, then its date, length and marks.
class CaptureDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The height must hold both lines. Of the 56, paint takes 2 and then 8 off the top and the
    // bottom, which leaves 36 for the body line and the caption line together.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 56}; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The painter is shared by the rows of the view, so font, pen, brush and render hint are
        // put back by restore() at the end.
        painter->save();
        const QRect box = option.rect.adjusted(4, 2, -4, -2);
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(Look::navSelected());
            painter->drawRoundedRect(box, 8, 8);
        }
        const QRect text = box.adjusted(12, 8, -12, -8);
        painter->setFont(tolva::font(TextStyle::body));
        painter->setPen(Qt::white);
        // The font has to be set before this, because fontMetrics() measures with the painter's
        // current one.
        const QString words = painter->fontMetrics().elidedText(index.data(CaptureListModel::textRole).toString(),
                                                                Qt::ElideRight, text.width());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, words);
        painter->setFont(tolva::font(TextStyle::caption));
        painter->setPen(qColor(Theme::dimmed));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, index.data(CaptureListModel::detailRole).toString());
        painter->restore();
    }
};

} // namespace

// The search words stay as they are, so a refresh from the index keeps the current filter.
void CaptureListModel::setCaptures(QList<CaptureIndex::Capture> captures)
{
    m_all = std::move(captures);
    filter();
}

// The search is folded once here, not once per capture. Doubled or trailing spaces add no words:
// "red  car " gives two.
void CaptureListModel::setSearch(const QString& search)
{
    m_words = CaptureIndex::Capture::fold(search).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    filter();
}

void CaptureListModel::filter()
{
    // The reset has to enclose the change of m_shown, since views drop their indexes, selection
    // included, and ask for the rows again.
    beginResetModel();
    m_shown.clear();
    for (const CaptureIndex::Capture& capture : std::as_const(m_all))
        if (capture.contains(m_words))
            m_shown.append(capture);
    endResetModel();
}

// The list is flat: a valid parent is a row, and rows have no children.
int CaptureListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

QVariant CaptureListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const CaptureIndex::Capture& capture = m_shown.at(index.row());
    switch (role) {
    case folderRole: return capture.path;
    // The screen reader's text is the same first line that the delegate paints, "Transcribing…"
    // and "No words" included.
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case textRole: return line(capture);
    case detailRole: return detail(capture);
    default: return {};
    }
}

CapturesPage::CapturesPage(std::unique_ptr<CaptureIndex> index, QWidget* parent)
    : QWidget(parent), m_index(std::move(index)), m_search(new QLineEdit), m_list(new QListView),
      m_empty(new EmptyState(QStringLiteral("icon-mic"), QStringLiteral("No captures yet"), emptyText(), 360)),
      m_body(new QStackedLayout)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Look::paneInset, Look::paneInset, Look::paneInset, Look::paneInset);
    column->setSpacing(12);
    auto* title = PageParts::title(QStringLiteral("Captures"));
    column->addWidget(title);
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setClearButtonEnabled(true);
    m_search->setFont(tolva::font(TextStyle::body));
    m_search->setAccessibleName(QStringLiteral("Search captures"));
    column->addWidget(m_search);

    m_list->setModel(&m_model);
    m_list->setItemDelegate(new CaptureDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Holds because sizeHint gives the same size for every row; the view may then measure one and
    // reuse it. A row height that varies would need this off.
    m_list->setUniformItemSizes(true);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->setAccessibleName(QStringLiteral("Captures"));
    const auto activate = [this](const QModelIndex& row) {
        if (onOpenCapture)
            onOpenCapture(row.data(CaptureListModel::folderRole).toString());
    };
    connect(m_list, &QListView::clicked, this, activate);
    connect(m_list, &QListView::activated, this, activate);
    m_body->addWidget(m_list);
    // The placard keeps its own height, a little above the middle of the page.
    auto* emptyHolder = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyHolder);
    emptyColumn->addStretch(2);
    emptyColumn->addWidget(m_empty, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(3);
    m_body->addWidget(emptyHolder);
    column->addLayout(m_body, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.setSearch(text);
        refreshed();
    });
    // The index itself is the receiver, so Qt drops this connection when the index is destroyed.
    connect(&DictionaryEvents::instance(), &DictionaryEvents::wordsChanged, m_index.get(),
            &CaptureIndex::wordListChanged);
    m_index->onChange = [this] {
        m_model.setCaptures(m_index->captures());
        refreshed();
    };
    refreshed();
}

// m_index is declared before m_model and so is destroyed after it. The callback captures the page
// and would reach a destroyed model if the index reported a change in between.
CapturesPage::~CapturesPage() { m_index->onChange = {}; }

QString CapturesPage::emptyText() { return KeyWords::startLine() + QStringLiteral(" Your captures show up here."); }

// The placard names the current keys, which may have changed while the page was hidden, so its
// text is made again at each show.
void CapturesPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_empty->setText(emptyText());
    m_index->start();
}

void CapturesPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_index->stop();
}

// Index 0 is the list and 1 the placard, in the order the constructor adds them to m_body. Until
// the index has loaded the list stays up, so the placard doesn't flash before the captures arrive.
void CapturesPage::refreshed()
{
    // The placard stands only for an empty library; a search that finds nothing shows an empty list.
    m_body->setCurrentIndex(m_model.hasAny() || !m_index->loaded() ? 0 : 1);
}

} // namespace tolva
