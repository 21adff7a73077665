#pragma once

#include <memory>
#include <utility>

namespace tolva {

/// The life of an object that hands callbacks to others: a callback made by `guard` runs the wrapped function
/// while its owner lives, and does nothing once the owner is gone. An owner keeps one as a member, declared
/// last so that it ends before the rest of the owner is taken apart, or calls `end()` where its destructor
/// must stop answering earlier.
///
/// Threads: the owner ends its lifetime, and destroys it, on its own thread. Guards and watches may be made
/// on any thread until then, and called on any thread at any time. The end waits for no call that has
/// already passed its check, so a guard called on another thread protects the owner only when that call
/// merely hands work to the owner's thread, where the work is guarded again, or when the owner's workers
/// are stopped or drained before it goes.
class Lifetime {
public:
    /// A copy of the owner's life that other threads may keep and ask; it never keeps the owner alive.
    class Watch {
    public:
        /// Whether the owner still lives; any thread.
        [[nodiscard]] bool alive() const { return !m_token.expired(); }

        /// `fn`, called with whatever the caller passes, while the owner lives; otherwise nothing.
        template <class Fn> [[nodiscard]] auto guard(Fn fn) const
        {
            return [token = m_token, fn = std::move(fn)](auto&&... args) mutable {
                if (!token.expired())
                    fn(std::forward<decltype(args)>(args)...);
            };
        }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const char> token) : m_token(std::move(token)) {}
        std::weak_ptr<const char> m_token;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    [[nodiscard]] Watch watch() const { return Watch(m_token); }
    template <class Fn> [[nodiscard]] auto guard(Fn fn) const { return watch().guard(std::move(fn)); }
    /// From here on every guard and watch of this owner answers as if it were gone.
    void end() { m_token.reset(); }

private:
    std::shared_ptr<const char> m_token = std::make_shared<const char>('\0');
};

} // namespace tolva
