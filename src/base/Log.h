#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QString>

#include <functional>
#include <type_traits>

namespace tolva {

/// The one diagnostic log: plain lines of "yyyy-MM-dd HH:mm:ss text", no levels.
/// A line is stamped on the caller's thread and written on the log's own queue, so callers never wait for the disk.
/// The file is moved aside to Tolva.old.log once it grows past 1,000,000 bytes.
class Log {
public:
    static void write(const QString& text);
    /// Writes "`what`: " and the error's printed form.
    static void failed(const QString& what, const Error& error)
    {
        write(what + QStringLiteral(": ") + describe(error));
    }
    /// The same, only when `result` failed; true then.
    template <class T> static bool failed(const QString& what, const Result<T>& result)
    {
        if (result)
            return false;
        failed(what, result.error());
        return true;
    }
    /// Waits until every line written before the call is in the file. Never call it from the log's queue.
    static void flush();

    /// Runs `body` and leaves a line when it held the calling thread for 100 ms or more.
    template <class Body> static auto timed(const char* label, Body&& body) -> std::invoke_result_t<Body>
    {
        const double start = clockSeconds();
        struct After {
            const char* label;
            double start;
            ~After() { reportIfSlow(label, start); }
        } after{label, start};
        return std::forward<Body>(body)();
    }

    /// The file the log writes to. Tests point it elsewhere before the first line.
    [[nodiscard]] static Path path();
    static void setPath(const Path& path);

    static constexpr qint64 rotateAbove = 1'000'000;

private:
    static double clockSeconds();
    static void reportIfSlow(const char* label, double start);
};

} // namespace tolva
