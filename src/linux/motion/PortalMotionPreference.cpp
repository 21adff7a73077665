/*
 * Asks the desktop portal over D-Bus whether animations are enabled and keeps the opposite as a
 * flag. Construction makes one blocking read and then subscribes to the change signal; both routes
 * end in `take`, which writes the flag that `reduced()` returns. Without a session bus or a usable
 * reply the flag stays false.
 */
#include "linux/motion/PortalMotionPreference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

namespace tolva {
namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settings = QStringLiteral("org.freedesktop.portal.Settings");
const QString group = QStringLiteral("org.gnome.desktop.interface");
const QString key = QStringLiteral("enable-animations");
constexpr int timeoutMs = 300;

/// The value inside the portal's reply, which wraps it in one or two variants.
QVariant unwrap(QVariant value)
{
    // Peels until a plain value is left: a variant holding a variant holding true takes two
    // rounds, and a bare true takes none.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

/// Reads the setting once and follows the portal's change signal.
class PortalMotionPreference::Watch : public QObject {
    Q_OBJECT
public:
    Watch()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage read = QDBusMessage::createMethodCall(service, path, settings, QStringLiteral("Read"));
        read << group << key;
        // Blocks the constructing thread, so the wait is capped at 300 ms; a timeout yields an
        // error message, which the type check below drops.
        const QDBusMessage reply = bus.call(read, QDBus::Block, timeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            take(reply.arguments().constFirst());
        bus.connect(service, path, settings, QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
    bool reduced = false;

public Q_SLOTS:
    void settingChanged(const QString& changedGroup, const QString& changedKey, const QDBusVariant& value)
    {
        if (changedGroup == group && changedKey == key)
            take(value.variant());
    }

private:
    void take(const QVariant& value)
    {
        const QVariant enabled = unwrap(value);
        // A value of another type leaves the flag as it was. Animations enabled = false gives
        // reduced = true.
        if (enabled.typeId() == QMetaType::Bool)
            reduced = !enabled.toBool();
    }
};

PortalMotionPreference::PortalMotionPreference() : m_watch(std::make_unique<Watch>()) {}

PortalMotionPreference::~PortalMotionPreference() = default;

bool PortalMotionPreference::reduced() const { return m_watch->reduced; }

} // namespace tolva

#include "PortalMotionPreference.moc"
