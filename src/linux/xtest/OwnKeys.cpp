/*
 * Keeps a short list of posted key events, oldest first, which callers on different threads add to
 * and take from under one mutex.
 */
#include "linux/xtest/OwnKeys.h"

#include "base/Clock.h"

#include <deque>
#include <mutex>

namespace tolva::OwnKeys {
namespace {

struct Posted {
    uint32_t keycode;
    bool press;
    double at;
};

constexpr double remembered = 2.0;

std::mutex& lock()
{
    static std::mutex mutex;
    return mutex;
}

std::deque<Posted>& posted()
{
    static std::deque<Posted> list;
    return list;
}

void forgetOld(double now)
{
    auto& list = posted();
    // The oldest entry is in front, so the loop ends at the first fresh one: a key noted at 10.0
    // is kept at 12.0 and dropped at 12.1.
    while (!list.empty() && now - list.front().at > remembered)
        list.pop_front();
}

} // namespace

void note(uint32_t keycode, bool press)
{
    const double now = monotonicSeconds();
    std::lock_guard guard(lock());
    forgetOld(now);
    posted().push_back({keycode, press, now});
}

bool take(uint32_t keycode, bool press)
{
    const double now = monotonicSeconds();
    std::lock_guard guard(lock());
    forgetOld(now);
    auto& list = posted();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->keycode == keycode && it->press == press) {
            // One note answers for one event, so a key posted twice can be taken twice.
            list.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace tolva::OwnKeys
