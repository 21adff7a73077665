/*
 * Works out the chooser row from its public fields: which buttons it has, what they are called and
 * how much room they take. `buttons` is the single source of order and keys, and both width
 * calculations walk its result, so a new button is measured without further changes. Its key also
 * needs a case in `choiceLabel`. Nothing is cached, so changed fields count from the next call.
 */
#include "ui/lumo/ChooserRow.h"

#include <algorithm>
#include <cmath>

namespace tolva {
namespace {

const QString sendPrefix = QStringLiteral("send:");

} // namespace

std::vector<ChooserRow::Button> ChooserRow::buttons() const
{
    std::vector<Button> row;
    if (resumable)
        row.push_back({QStringLiteral("resume"), QStringLiteral("icon-mic"), {}, false});
    // One check button serves two keys: a paste hint turns saving into pasting, so the two are not
    // offered together.
    if (checkShown)
        row.push_back(
            {pasteHint ? QStringLiteral("paste") : QStringLiteral("save"), QStringLiteral("icon-check"), {}, false});
    row.push_back({QStringLiteral("copy"), QStringLiteral("icon-copy"), {}, false});
    for (const ChooserAgent& agent : agents)
        row.push_back({sendPrefix + agent.id, {}, agent.label, false});
    row.push_back({QStringLiteral("cancel"), QStringLiteral("icon-x"), {}, true});
    return row;
}

std::optional<QString> ChooserRow::choiceLabel(const QString& key) const
{
    if (key == u"resume")
        return QStringLiteral("Resume");
    if (key == u"copy")
        return QStringLiteral("Copy");
    if (key == u"cancel")
        return QStringLiteral("Discard");
    if (key == u"save")
        return QStringLiteral("Save");
    if (key == u"paste")
        return pasteHint;
    if (key.startsWith(sendPrefix)) {
        const QString id = key.mid(sendPrefix.size());
        const auto agent = std::find_if(agents.begin(), agents.end(), [&](const auto& a) { return a.id == id; });
        // An agent no longer in the list is named by its id, so the key still gets a text.
        return QStringLiteral("Send to ") + (agent != agents.end() ? agent->label : id);
    }
    return std::nullopt;
}

QString ChooserRow::logName(const QString& key)
{
    if (key == u"cancel")
        return QStringLiteral("discard");
    if (key.startsWith(sendPrefix))
        return QStringLiteral("send to ") + key.mid(sendPrefix.size());
    return key;
}

double ChooserRow::nameWidth(const QString& label, const Measure& measure)
{
    // A label 40.3 wide gives 41 + 24 = 65; a very short one still gets the width of an icon
    // button.
    return std::max(iconWidth, std::ceil(measure(label)) + 24);
}

double ChooserRow::width(const Measure& nameMeasure) const
{
    const auto row = buttons();
    double total = 0;
    for (const Button& button : row)
        total += button.icon.isEmpty() ? nameWidth(button.title, nameMeasure) : iconWidth;
    // Copy and cancel are present in each row, so `size() - 1` cannot wrap below zero.
    return total + gap * static_cast<double>(row.size() - 1) + 2 * inset;
}

double ChooserRow::labelSpan(const Measure& nameMeasure, const Measure& chip) const
{
    // Positions are measured from the row's middle. With copy and cancel alone the width is 74, so
    // x starts at -31 and the centres fall at -17 and 17; chips 50 wide then reach 17 + 25 = 42,
    // and the span is 84.
    double x = -width(nameMeasure) / 2 + inset;
    double reach = 0;
    for (const Button& button : buttons()) {
        const double w = button.icon.isEmpty() ? nameWidth(button.title, nameMeasure) : iconWidth;
        const double centre = x + w / 2;
        x += w + gap;
        reach = std::max(reach, std::abs(centre) + chip(choiceLabel(button.key).value_or(QString())) / 2);
    }
    return 2 * reach;
}

} // namespace tolva
