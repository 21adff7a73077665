#pragma once

#include <QObject>

class QSocketNotifier;

namespace tolva {

/// Turns SIGTERM and SIGINT into the ordinary shut-down: the handler only writes a byte, and the main loop quits.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

Q_SIGNALS:
    void quitRequested(int signal);

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace tolva
