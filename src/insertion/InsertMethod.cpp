/*
 * Judges from plain values whether words may be pasted and, if not, which refusal to report. An
 * element's traits are reduced to an InputKind, which decide() weighs together with the process,
 * window, secure-input, key and clipboard facts; stopRoute() then maps the verdict to a way of
 * landing. The ink stills have a stricter test of their own. Nothing is kept between calls but
 * constant tables, so the same arguments give the same answer.
 */
#include "insertion/InsertMethod.h"

namespace tolva::InsertMethod {

QString name(InputKind kind)
{
    switch (kind) {
    case InputKind::text: return QStringLiteral("text");
    case InputKind::notText: return QStringLiteral("notText");
    case InputKind::page: return QStringLiteral("page");
    case InputKind::unknown: break;
    }
    return QStringLiteral("unknown");
}

// The order of the tests settles which reason is reported when several apply. With keyPid 10,
// nowPid 12 and keys still down, the answer is focusAppChanged, not modifiersTimeout.
Decision decide(const Facts& f)
{
    if (f.keyPid == f.ownPid || f.nowPid == f.ownPid)
        return Decision::copy(PasteRefusal::self);
    if (f.secureDown || f.secureNow)
        return Decision::copy(PasteRefusal::secureInput);
    if (f.knownSecureField)
        return Decision::copy(PasteRefusal::secureField);
    // appChanged catches a focus that left and came back, where both pids are equal again. A
    // nowPid of -1 differs from a real keyPid and so ends here too.
    if (f.appChanged || f.keyPid != f.nowPid)
        return Decision::copy(PasteRefusal::focusAppChanged);
    // Both tokens must be present before the next test dereferences them.
    if (!f.keyWindow || !f.nowWindow)
        return Decision::copy(PasteRefusal::windowUnavailable);
    if (*f.keyWindow != *f.nowWindow)
        return Decision::copy(PasteRefusal::focusWindowChanged);
    if (f.originalElementKnown && f.currentElementKnown && !f.elementsEqual)
        return Decision::copy(PasteRefusal::focusElementChanged);
    // Before the tree has settled, a page or notText verdict falls through to the later tests. An
    // unknown input is no refusal at any time.
    if (f.input == InputKind::page && f.wakeSettled)
        return Decision::copy(PasteRefusal::noInputPage);
    if (f.input == InputKind::notText && f.wakeSettled)
        return Decision::copy(PasteRefusal::noInput);
    if (!f.modifiersUp)
        return Decision::copy(PasteRefusal::modifiersTimeout);
    if (!f.clipboardSnapshotOK)
        return Decision::copy(PasteRefusal::clipboardUnsaved);
    return Decision::paste();
}

bool isPasswordPrompt(const QString& wmClass, const QString& wmInstance)
{
    // Parts of the names these prompts go by: "Pinentry-gtk-2", "pinentry-qt", "Polkit-gnome-authentication-agent-1",
    // "polkit-kde-authentication-agent-1", "Lxpolkit", "Ssh-askpass", "Ksshaskpass", "x11-ssh-askpass",
    // "Gcr-prompter", "Gnome-keyring-prompt", "Seahorse-ssh-askpass".
    static const QStringList parts{QStringLiteral("pinentry"), QStringLiteral("polkit"), QStringLiteral("askpass"),
                                   QStringLiteral("gcr-prompter"), QStringLiteral("keyring-prompt")};
    // A part may stand anywhere in either name, in any case: "Ksshaskpass" matches through
    // "askpass".
    for (const QString& name : {wmClass, wmInstance})
        for (const QString& part : parts)
            if (name.contains(part, Qt::CaseInsensitive))
                return true;
    return false;
}

const QStringList& textRoles()
{
    static const QStringList roles{QStringLiteral("terminal")};
    return roles;
}

const QStringList& nativeControlRoles()
{
    static const QStringList roles{
        QStringLiteral("push button"),
        QStringLiteral("toggle button"),
        QStringLiteral("check box"),
        QStringLiteral("radio button"),
        QStringLiteral("slider"),
        QStringLiteral("page tab list"),
        QStringLiteral("page tab"),
        QStringLiteral("tool bar"),
        QStringLiteral("color chooser"),
        QStringLiteral("menu"),
        QStringLiteral("menu item"),
        QStringLiteral("menu bar"),
        QStringLiteral("popup menu"),
        QStringLiteral("check menu item"),
        QStringLiteral("radio menu item"),
        QStringLiteral("tearoff menu item"),
        QStringLiteral("desktop frame"),
        QStringLiteral("desktop icon"),
        QStringLiteral("list item"),
        QStringLiteral("tree item"),
        QStringLiteral("scroll bar"),
        QStringLiteral("push button menu"),
        QStringLiteral("link"),
    };
    return roles;
}

InputKind inputKind(const ElementTraits& element)
{
    const QString& role = element.role;
    // Comes before the editable test, so an element without a usable role stays unknown even when
    // it is marked editable.
    if (role.isEmpty() || role == u"unknown" || role == u"invalid")
        return InputKind::unknown;
    // Must precede the web tests, or an editable document or a field within a page would be
    // refused as page or notText.
    if (element.editable || textRoles().contains(role))
        return InputKind::text;
    if (role == QLatin1String(webDocumentRole))
        return InputKind::page;
    if (element.insideWebDocument)
        return InputKind::notText;
    if (nativeControlRoles().contains(role))
        return InputKind::notText;
    return InputKind::unknown;
}

StopRoute stopRoute(const Decision& decision) { return decision.isPaste() ? StopRoute::paste : StopRoute::pause; }

// Stricter than decide(), which lets words through to an unknown element.
bool inkMayPaste(InputKind kind) { return kind == InputKind::text; }

InkStep inkStep(int remaining, double since, bool targetHeld, double window)
{
    // Tested first, so a take with no stills left ends as done even if the target has moved. The
    // window's end is included: with 4.0, a still at 4.0 s is pasted and one at 4.1 s is skipped
    // as too late.
    if (remaining <= 0)
        return InkStep::done();
    if (!targetHeld)
        return InkStep::skip(QStringLiteral("target-moved"));
    if (since <= window)
        return InkStep::paste();
    return InkStep::skip(QStringLiteral("too-late"));
}

} // namespace tolva::InsertMethod
