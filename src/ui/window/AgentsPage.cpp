/*
 * The constructor lays out the fixed parts of the page once, and refresh() alone fills the list of
 * agents in m_rows. Showing the page refreshes the list and starts m_poll; hiding it stops the
 * timer, so no polling goes on out of sight. Each refresh boils the agents down to a list of
 * strings and compares it with m_shown: equal lists leave the widgets alone, otherwise the rows
 * are torn down and built anew.
 */
#include "ui/window/AgentsPage.h"
#include "ui/window/PageParts.h"

#include "agents/Agents.h"
#include "base/Log.h"
#include "ui/kit/Colors.h"
#include "ui/kit/Look.h"
#include "ui/kit/PaletteButton.h"
#include "ui/kit/WindowParts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace tolva {

AgentsPage::AgentsPage(QWidget* parent) : QWidget(parent), m_rows(new QVBoxLayout)
{
    auto* title = PageParts::title(QStringLiteral("Agents"));
    auto* rows = new QWidget;
    rows->setLayout(m_rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);

    auto* line = WindowParts::label(Agents::connectCommand(), Qt::white, WindowParts::Weight::regular);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->setFont(QFont(QStringLiteral("monospace"), static_cast<int>(tolva::size(TextStyle::caption))));
    auto* copy = new PaletteButton;
    WindowParts::pill(*copy);
    WindowParts::setPill(*copy, QStringLiteral("Copy"), WindowParts::Chevron::none, QStringLiteral("icon-copy"));
    connect(copy, &PaletteButton::clicked, this, &AgentsPage::copyConnectLine);
    auto* hint =
        WindowParts::label(QStringLiteral("Paste the connect line into any agent. Then pick it on the command bar."),
                           qColor(Theme::dimmed), WindowParts::Weight::regular);
    hint->setWordWrap(true);
    auto* connectCard = WindowParts::group({WindowParts::row({line}, copy), hint});

    auto* column = new QWidget;
    (void)WindowParts::pageStack(
        {title, WindowParts::group({rows}), WindowParts::label(QStringLiteral("Connect an agent")), connectCard},
        column);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Look::paneInset, Look::paneInset, Look::paneInset, Look::paneInset);
    outer->addWidget(column);
    // The stretch takes the spare height, so the column stays at the top of a tall pane.
    outer->addStretch();

    m_poll.setInterval(1000);
    connect(&m_poll, &QTimer::timeout, this, &AgentsPage::refresh);
}

void AgentsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first timeout comes a full interval after start(), so without this call the page would
    // open with old rows, or with none on its first showing.
    refresh();
    m_poll.start();
}

void AgentsPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_poll.stop();
}

void AgentsPage::copyConnectLine()
{
    QGuiApplication::clipboard()->setText(Agents::connectCommand());
    Log::write(QStringLiteral("window: connect line copied"));
}

void AgentsPage::refresh()
{
    const QList<Agents::Listener> agents = Agents::live();
    const auto sent = Agents::lastSent();
    QStringList keys;
    // An agent with id `a1`, label `Helper` and mode `register`, not stopping and sent nothing,
    // gives `a1|Helper|register|0`. Once it is stopping the 0 becomes 1, the lists differ and the
    // rows are rebuilt.
    for (const Agents::Listener& agent : agents)
        keys << agent.id + u'|' + agent.label + u'|' + agent.mode + u'|' + (agent.stopping ? u'1' : u'0') +
                    (sent.contains(agent.id) ? sent.at(agent.id).folder : QString());
    // With no agents the first key list is empty and equals the untouched m_shown. m_built forces
    // that first pass through, or the "No agent is connected" row would never appear.
    if (m_built && keys == m_shown)
        return;
    m_built = true;
    m_shown = keys;
    // takeAt() hands the layout item to the caller, and deleting the item does not delete its
    // widget, so both have to go.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (agents.isEmpty()) {
        m_rows->addWidget(WindowParts::row({WindowParts::dotSlot(qColor(Theme::meterOff)),
                                            WindowParts::label(QStringLiteral("No agent is connected"),
                                                               qColor(Theme::dimmed), WindowParts::Weight::regular)},
                                           nullptr));
        return;
    }
    for (const Agents::Listener& agent : agents) {
        // A listening helper takes a capture at once; a registered agent picks it up when it next checks in.
        QStringList facts{agent.mode == u"register" ? QStringLiteral("checks in") : QStringLiteral("listening")};
        if (!agent.cwd.isEmpty())
            facts << agent.cwd;
        QString detail = facts.join(QStringLiteral(" · "));
        // The time is local and carries no date, as in `listening · /home/a · last sent 14:05`.
        if (auto last = sent.find(agent.id); last != sent.end())
            detail +=
                QStringLiteral(" · last sent %1").arg(last->second.at.toLocalTime().toString(QStringLiteral("HH:mm")));
        auto* names = new QWidget;
        auto* stack = new QVBoxLayout(names);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        stack->addWidget(WindowParts::label(agent.label));
        stack->addWidget(WindowParts::label(detail, qColor(Theme::dimmed), WindowParts::Weight::regular));
        auto* button = new PaletteButton;
        WindowParts::pill(*button);
        WindowParts::setPill(*button, agent.stopping ? QStringLiteral("Disconnecting…") : QStringLiteral("Disconnect"));
        // A stopping agent keeps its row, with a dimmed dot, until Agents::live() drops it; the
        // disabled button prevents a second request meanwhile.
        button->setEnabled(!agent.stopping);
        connect(button, &PaletteButton::clicked, this, [this, id = agent.id] {
            Agents::disconnect(id);
            refresh();
        });
        m_rows->addWidget(WindowParts::row(
            {WindowParts::dotSlot(agent.stopping ? qColor(Theme::meterOff) : qColor(Theme::green)), names}, button,
            52));
    }
}

} // namespace tolva
