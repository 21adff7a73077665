#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace tolva::VoiceRoute {

/// A spoken app command, when it is the whole take.
enum class Command {
    hideLumo,
    showLumo,
    openTolva,
    openCaptures,
    openAgents,
    openDictionary,
    openShape,
    openSettings,
    copyConnectLine,
    checkForUpdates,
    sendFeedback
};
inline constexpr std::array<Command, 11> allCommands{
    Command::hideLumo,        Command::showLumo,        Command::openTolva,   Command::openCaptures,
    Command::openAgents,      Command::openDictionary,  Command::openShape,   Command::openSettings,
    Command::copyConnectLine, Command::checkForUpdates, Command::sendFeedback};
[[nodiscard]] QString rawValue(Command command);

/// One transcribed word with its time.
struct Word {
    double start = 0;
    double end = 0;
    QString text;
};

/// Where a take goes instead of being pasted.
struct Outcome {
    enum class Kind { send, sendLast, command, cancel, nearMiss, none };
    Kind kind = Kind::none;
    QString agent;   ///< send, sendLast
    QString message; ///< send: the take without the spoken route; cancel: the text before the escape word
    QString phrase;  ///< send: the route's words; nearMiss: why it did not route
    Command command = Command::hideLumo;

    [[nodiscard]] static Outcome none() { return {}; }
    [[nodiscard]] static Outcome send(QString agent, QString message, QString phrase)
    {
        return {Kind::send, std::move(agent), std::move(message), std::move(phrase), Command::hideLumo};
    }
    [[nodiscard]] static Outcome sendLast(QString agent) { return {Kind::sendLast, std::move(agent), {}, {}, {}}; }
    [[nodiscard]] static Outcome run(Command command) { return {Kind::command, {}, {}, {}, command}; }
    [[nodiscard]] static Outcome cancel(QString message) { return {Kind::cancel, {}, std::move(message), {}, {}}; }
    [[nodiscard]] static Outcome nearMiss(QString why) { return {Kind::nearMiss, {}, {}, std::move(why), {}}; }
    friend bool operator==(const Outcome& a, const Outcome& b)
    {
        return a.kind == b.kind && a.agent == b.agent && a.message == b.message && a.phrase == b.phrase &&
               (a.kind != Kind::command || a.command == b.command);
    }
};

/// What a spoken route may know of the take.
struct Context {
    QStringList agents; ///< the labels of the connected agents
    bool hasMarks = false;
    bool nowhereToPaste = false;
};

/// The route spoken at the start or the end of a take's cleaned text, English only.
[[nodiscard]] Outcome decide(const QString& text, const std::vector<Word>& words, bool hasMarks, bool nowhereToPaste,
                             const QStringList& agents, const QString& locale);

/// The case- and accent-insensitive form of every word of `text`.
[[nodiscard]] QStringList fold(const QString& text);

} // namespace tolva::VoiceRoute
