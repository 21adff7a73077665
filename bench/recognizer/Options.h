#pragma once

// Command-line options of the recogniser's benchmarks, given as `--name value`, and flags, given as `--name`.

#include <QString>
#include <QStringList>

namespace tolva::recognizer::bench {

/// The value given after `name`, or `fallback` when the option is not there.
inline QString option(const QStringList& args, const QString& name, const QString& fallback = {})
{
    const qsizetype at = args.indexOf(name);
    return at > 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

/// Every value given after `name`, in order, for an option that may be given more than once.
inline QStringList options(const QStringList& args, const QString& name)
{
    QStringList out;
    for (qsizetype at = 1; at + 1 < args.size(); ++at)
        if (args[at] == name)
            out << args[++at];
    return out;
}

/// Whether the flag `name` is given.
inline bool flag(const QStringList& args, const QString& name) { return args.indexOf(name) > 0; }

} // namespace tolva::recognizer::bench
