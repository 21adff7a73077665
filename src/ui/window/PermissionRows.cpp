#include "ui/window/PermissionRows.h"

#include "platform/Permissions.h"
#include "ui/kit/Colors.h"
#include "ui/kit/WindowParts.h"

#include <QLabel>

namespace tolva {

QWidget* permissionRows(Permissions& permissions)
{
    struct Need {
        QString title;
        bool granted;
        const char* pane;
    };
    const Need needs[] = {
        {QStringLiteral("Microphone"), permissions.micGranted(), Permissions::microphonePane},
        {QStringLiteral("Paste keys"), permissions.axGranted(), Permissions::accessibilityPane},
        {QStringLiteral("Window capture, for marks"), permissions.screenGranted(), Permissions::screenPane},
    };
    std::vector<QWidget*> rows;
    for (const Need& need : needs) {
        auto* state =
            WindowParts::label(need.granted ? QStringLiteral("Allowed") : QStringLiteral("Missing"),
                               need.granted ? qColor(Theme::dimmed) : qColor(Theme::red), WindowParts::Weight::regular);
        rows.push_back(WindowParts::row({WindowParts::dotSlot(need.granted ? qColor(Theme::green) : qColor(Theme::red)),
                                         WindowParts::label(need.title)},
                                        state));
        if (!need.granted) {
            auto* advice = WindowParts::label(Permissions::paneAdvice(QString::fromLatin1(need.pane)),
                                              qColor(Theme::dimmed), WindowParts::Weight::regular);
            advice->setWordWrap(true);
            rows.push_back(advice);
        }
    }
    return WindowParts::group(rows);
}

bool essentialsGranted(Permissions& permissions) { return permissions.micGranted() && permissions.axGranted(); }

} // namespace tolva
