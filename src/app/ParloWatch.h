#pragma once

#include "platform/Programs.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>

namespace tolva {

/// Parlo and Tolva both listen for the hold key, so they should not run side by side. At launch, and whenever
/// Parlo starts while Tolva runs, the person is asked once per Parlo instance whether to quit it; the question
/// waits until no dictation is under way. Parlo is only ever asked to quit, never forced.
class ParloWatch : public QObject {
    Q_OBJECT
public:
    enum class Answer { quitParlo, notNow };
    using Ask = std::function<Answer()>;

    static inline const QString programName = QStringLiteral("parlo");

    /// `ask` puts the question to the person; by default a small alert.
    explicit ParloWatch(Programs& programs, Ask ask = {});

    void offerToQuit();
    /// Starts looking for new Parlo instances, offering to quit them once `busy` is false.
    void watchLaunches(std::function<bool()> busy);
    void offerWhenFree();

    /// The instances not yet asked about, or nothing when every running one was.
    [[nodiscard]] static std::vector<Programs::Running> toOffer(const std::vector<Programs::Running>& running,
                                                                const QSet<qint64>& asked);

    static constexpr int lookEveryMs = 3000;
    static constexpr int retryMs = 1000;
    static constexpr int checkQuitMs = 5000;

    /// The question as a small alert, in front and with the keyboard. `bringForward` asks the window manager
    /// for the alert's window as a pager would, which it honours for a program that has no window in front.
    static Answer alert(const std::function<void(uint64_t window)>& bringForward = {});

private:
    void quit(const std::vector<Programs::Running>& instances);

    Programs& m_programs;
    Ask m_ask;
    QSet<qint64> m_asked;
    bool m_asking = false;
    bool m_waiting = false;
    std::function<bool()> m_busy = [] { return false; };
    QTimer m_launches;
};

} // namespace tolva
