#pragma once

#include "base/Paths.h"

#include <QProcess>
#include <QStringList>

#include <chrono>
#include <memory>

namespace tolva::test {

/// The real program, started on the test desktop (scripts/desktop), with its log to watch.
class DesktopApp {
public:
    DesktopApp();
    ~DesktopApp();

    /// Starts build/bin/tolva-app with `arguments`; the test fails when it cannot.
    void start(const QStringList& arguments = {});
    /// Starts another instance and waits for it to end; gives its exit code, -1 when it did not end in time.
    [[nodiscard]] int runAgain(const QStringList& arguments = {},
                               QProcess::ProcessChannel channel = QProcess::StandardError, QString* output = nullptr);
    /// Sends `signal` and waits for the process to end; gives its exit code, -1 when it did not end in time. A quit
    /// soon after the launch ends once the speech model being loaded is in, which a loaded machine takes a while
    /// over.
    [[nodiscard]] int stop(int signal, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    /// Sends `signal` and returns at once, as a person's `kill` does.
    void signal(int signal) const;

    /// Waits until the log holds `count` lines containing `text`.
    [[nodiscard]] bool waitForLog(const QString& text, int count = 1,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    /// The program's log, in the test's home.
    [[nodiscard]] static QString log();
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] static Path program(const QString& name = QStringLiteral("tolva-app"));

private:
    std::unique_ptr<QProcess> m_process;
};

/// What the program's log has said since a moment of the test; the log may hold earlier launches' lines.
class LogSince {
public:
    /// From now on.
    LogSince();

    [[nodiscard]] QString text() const;
    [[nodiscard]] int count(const QString& line) const;
    /// Waits until the log has said `line` `times` times since the moment.
    [[nodiscard]] bool waitFor(const QString& line, int times = 1,
                               std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

private:
    qsizetype m_from;
};

/// Whether the test runs on the test desktop; desktop tests fail, never skip, elsewhere.
[[nodiscard]] bool onTestDesktop();

} // namespace tolva::test
