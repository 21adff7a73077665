#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>

namespace tolva {

class Accessibility;
class Clock;
class Desktop;
struct FrontWindow;

/// Asks each app that comes to the front while a capture runs to switch its accessibility tree on, remembers
/// when it was asked and whether it answered, and tells whether its tree has had time to settle. Until it has,
/// a verdict that the focused element is no text field is not acted upon.
class TreeWake {
public:
    /// The accessibility calls run through `runner` (off the caller's thread by default); tests run them in place.
    using Runner = std::function<void(std::function<void()>)>;
    TreeWake(Accessibility& accessibility, Clock& clock, Runner runner = {});
    ~TreeWake();
    TreeWake(const TreeWake&) = delete;
    TreeWake& operator=(const TreeWake&) = delete;

    /// Seconds an app's tree is given to settle after it answered.
    static constexpr double settleWindow = 3.0;

    /// Asks the app to switch its tree on, at most once until it answers. Returns at once.
    void request(int32_t pid, const QString& bundle);
    /// The same for a window that came to the front; nothing for our own process or an unknown one.
    void prepare(const FrontWindow& window);
    /// Never asked, or answered at least `settleWindow` ago.
    [[nodiscard]] bool settled(int32_t pid, const QString& bundle) const;
    /// Seconds still to wait for the tree, 0 to `settleWindow`.
    [[nodiscard]] double settleLeft(int32_t pid, const QString& bundle) const;

    /// Wakes each app that comes to the front from now on, and the one in front now; `stop` ends it.
    void startWatch(Desktop& desktop);
    void stopWatch();

private:
    [[nodiscard]] static QString key(int32_t pid, const QString& bundle);

    Accessibility& m_accessibility;
    Clock& m_clock;
    Runner m_runner;
    mutable std::mutex m_lock;
    QSet<QString> m_woken;
    QHash<QString, double> m_askedAt;
    QSet<QString> m_logged;
    Desktop* m_watching = nullptr;
};

} // namespace tolva
