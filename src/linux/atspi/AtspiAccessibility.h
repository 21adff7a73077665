#pragma once

#include "platform/Accessibility.h"
#include "platform/FieldTextReader.h"

#include <memory>
#include <utility>
#include <vector>

namespace tolva {

/// The accessibility trees over AT-SPI's D-Bus protocol. Every call runs on a thread of its own and waits a bounded
/// time for each answer, so a hung app costs only that: the focus and what the focused element is wait
/// `focusTimeoutMs`, the climb to a page's address `pageTimeoutMs`, the reading of a field's text and the tree's
/// wake-up `readTimeoutMs`. A search for the focus ends at the app's first unanswered question, and within
/// `searchBudget` in any case.
class AtspiAccessibility final : public Accessibility, public FieldTextReader {
public:
    AtspiAccessibility();
    ~AtspiAccessibility() override;

    static constexpr int focusTimeoutMs = 250;
    static constexpr int pageTimeoutMs = 100;
    static constexpr int readTimeoutMs = 500;
    static constexpr double searchBudget = 1.0;

    [[nodiscard]] bool available() override;
    [[nodiscard]] std::optional<ElementInfo> focusedElement(int32_t pid) override;
    [[nodiscard]] std::optional<ElementInfo> describe(const ElementRef& element) override;
    [[nodiscard]] std::optional<bool> hasFocus(const ElementRef& element) override;
    [[nodiscard]] std::optional<QString> text(const ElementRef& element) override;
    [[nodiscard]] std::optional<int> caret(const ElementRef& element) override;
    [[nodiscard]] std::optional<QString> pageAddress(const ElementRef& element) override;
    [[nodiscard]] WakeAnswer wake(int32_t pid) override;

    /// AT-SPI counts code points; these answer in UTF-16 units, embedded children written out.
    [[nodiscard]] std::pair<ElementRef, QString> textSource(const ElementRef& focused) override;
    [[nodiscard]] FieldText read(const ElementRef& element, qsizetype limit) override;
    [[nodiscard]] FieldReading<qsizetype> characters(const ElementRef& element) override;
    [[nodiscard]] FieldReading<qsizetype> caretCharacter(const ElementRef& element) override;
    [[nodiscard]] std::optional<qsizetype> selectedCharacters(const ElementRef& element) override;
    [[nodiscard]] FieldReading<QString> stretch(const ElementRef& element, qsizetype start, qsizetype length) override;

    /// The apps on the accessibility bus, by their address there, with their processes; for diagnostics.
    [[nodiscard]] std::vector<std::pair<QString, int32_t>> applications();

    struct Bus;

private:
    std::unique_ptr<Bus> m_bus;
};

} // namespace tolva
