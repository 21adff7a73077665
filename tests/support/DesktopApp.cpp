/*
 * Runs the real program as a child process for desktop tests and follows it through its log file.
 * Starting it first marks the welcome as done in the settings, while runAgain launches a separate
 * process and leaves the first alone. Waiting for the log means reading the whole file again on
 * each look, and LogSince remembers a length so that older text is not counted.
 */
#include "support/DesktopApp.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Paths.h"
#include "support/Waiting.h"

#include <QJsonObject>

#include <csignal>

#include <gtest/gtest.h>

namespace tolva::test {

DesktopApp::DesktopApp() = default;

// Ends a program that a test left running, as a failed assertion can, and waits up to five seconds
// for it to go.
DesktopApp::~DesktopApp()
{
    if (isRunning()) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

Path DesktopApp::program(const QString& name)
{
    const QString bin = qEnvironmentVariable("TOLVA_BIN_DIR");
    return Paths::join(bin.isEmpty() ? QStringLiteral("build/bin") : bin, name);
}

void DesktopApp::start(const QStringList& arguments)
{
    // The program is started past its welcome, which would take the focus from the windows the tests use; the
    // welcome has tests of its own.
    // Settings that a test made unreadable are left as they are.
    const Path settings = Paths::settingsFile();
    const auto read = Json::readObject(settings);
    QJsonObject values = read.value_or(QJsonObject{});
    // A value already there is kept, even false, so a test can ask for the welcome by writing the
    // setting itself.
    if ((read || !Files::exists(settings)) && !values.contains(QStringLiteral("onboardingDone"))) {
        values.insert(QStringLiteral("onboardingDone"), true);
        // A failed assertion leaves only this function: no process is started, and the calling
        // test carries on.
        ASSERT_TRUE(Files::makeFolder(Paths::parent(settings), 0700));
        ASSERT_TRUE(Files::writeAtomically(settings, *Json::write(values, Json::Form::pretty), 0600));
    }
    m_process = std::make_unique<QProcess>();
    // The program's output goes straight to the test's own, so it cannot be read from m_process.
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_process->start(program(), arguments);
    ASSERT_TRUE(m_process->waitForStarted(static_cast<int>(scaled(std::chrono::seconds(10)).count())))
        << program().toStdString();
}

int DesktopApp::runAgain(const QStringList& arguments, QProcess::ProcessChannel channel, QString* output)
{
    QProcess again;
    again.start(program(), arguments);
    if (!again.waitForFinished(static_cast<int>(scaled(std::chrono::seconds(60)).count()))) {
        again.kill();
        again.waitForFinished(2000);
        return -1;
    }
    if (output) {
        again.setReadChannel(channel);
        *output = QString::fromUtf8(again.readAll());
    }
    // A crash gives -1 just as a timeout does, so -1 alone does not tell them apart.
    return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : -1;
}

int DesktopApp::stop(int signal, std::chrono::milliseconds timeout)
{
    // A program that has already ended gives its exit code without a signal being sent; one that
    // was never started gives -1.
    if (!isRunning())
        return m_process ? m_process->exitCode() : -1;
    ::kill(static_cast<pid_t>(m_process->processId()), signal);
    if (!m_process->waitForFinished(static_cast<int>(scaled(timeout).count())))
        return -1;
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

void DesktopApp::signal(int signal) const
{
    if (isRunning())
        ::kill(static_cast<pid_t>(m_process->processId()), signal);
}

QString DesktopApp::log()
{
    auto bytes = Files::read(Paths::logFile());
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

bool DesktopApp::waitForLog(const QString& text, int count, std::chrono::milliseconds timeout) const
{
    // Counts over the whole log, earlier launches included; LogSince is for counting from a given
    // moment.
    return waitUntil([&] { return log().count(text) >= count; }, timeout);
}

bool DesktopApp::isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }

// The length is in characters of the decoded text, which is also what text() cuts. This relies on
// the log only growing: after a truncation, nothing would show until it passed the old length.
LogSince::LogSince() : m_from(DesktopApp::log().size()) {}

QString LogSince::text() const { return DesktopApp::log().mid(m_from); }

int LogSince::count(const QString& line) const { return static_cast<int>(text().count(line)); }

bool LogSince::waitFor(const QString& line, int times, std::chrono::milliseconds timeout) const
{
    return waitUntil([&] { return count(line) >= times; }, timeout);
}

bool onTestDesktop()
{
    return !qEnvironmentVariableIsEmpty("TOLVA_DESKTOP_LOCKED") && !qEnvironmentVariableIsEmpty("DISPLAY");
}

} // namespace tolva::test
