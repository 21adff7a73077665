#pragma once

#include "base/Result.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct URegularExpression;

namespace tolva {

/// A regular expression in ICU's syntax, the one our word tables are written in.
/// Safe to use from several threads at once.
class Regex {
public:
    enum class Case { sensitive, insensitive };

    struct Match {
        qsizetype start = 0;
        qsizetype end = 0;
        /// Groups 1…n as (start, end); (-1, -1) for a group that took no part.
        std::vector<std::pair<qsizetype, qsizetype>> groups;
    };

    [[nodiscard]] static Result<Regex> make(QStringView pattern, Case sensitivity = Case::sensitive);
    /// A pattern that matches `literal` and nothing else: text from people and files is never an expression.
    [[nodiscard]] static QString escape(QStringView literal);

    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    ~Regex();

    [[nodiscard]] std::optional<Match> find(QStringView text, qsizetype from = 0) const;
    [[nodiscard]] std::vector<Match> findAll(QStringView text) const;
    [[nodiscard]] bool contains(QStringView text) const { return find(text).has_value(); }
    /// Whether the whole of `text` matches.
    [[nodiscard]] bool matchesWhole(QStringView text) const;
    /// Replaces every match with `replacement`, taken literally.
    [[nodiscard]] QString replaceAll(QStringView text, QStringView replacement) const;

private:
    struct Closer {
        void operator()(URegularExpression* re) const;
    };
    explicit Regex(URegularExpression* compiled);
    std::unique_ptr<URegularExpression, Closer> m_compiled;
};

} // namespace tolva
