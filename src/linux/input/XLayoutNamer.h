#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace tolva {

/// Names a stored key code by what the keyboard's current layout shows on that key ("Y" for the Z position on a
/// German keyboard). It keeps an X connection of its own and is safe from any thread.
class XLayoutNamer {
public:
    XLayoutNamer();
    ~XLayoutNamer();
    XLayoutNamer(const XLayoutNamer&) = delete;
    XLayoutNamer& operator=(const XLayoutNamer&) = delete;

    /// The character the key shows, lower case as the layout gives it; nothing for keys that show none (Space).
    [[nodiscard]] std::optional<QString> name(uint32_t keyCode);

    /// The character of a key symbol, for the symbols of the Latin, Cyrillic and Unicode ranges.
    [[nodiscard]] static std::optional<QString> characterOf(unsigned long keysym);

private:
    struct Impl;
    std::mutex m_mutex;
    std::unique_ptr<Impl> d;
};

} // namespace tolva
