#pragma once

// Command-line options of the recogniser's benchmarks, given as `--name value`.

#include <QString>
#include <QStringList>

namespace tolva::recognizer::bench {

/// The value given after `name`, or `fallback` when the option is not there.
inline QString option(const QStringList& args, const QString& name, const QString& fallback = {})
{
    const qsizetype at = args.indexOf(name);
    return at > 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

} // namespace tolva::recognizer::bench
