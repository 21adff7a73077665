#pragma once

#include "platform/Accessibility.h"
#include "platform/Clipboard.h"
#include "platform/Desktop.h"
#include "platform/Keystrokes.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace tolva::test {

/// One window in front, which a test may change.
class FakeDesktop final : public Desktop {
public:
    FrontWindow front{42, 4242, QStringLiteral("Mousepad"), QStringLiteral("mousepad"), QStringLiteral("Mousepad")};
    /// Every window is minimised.
    bool nothingInFront = false;
    std::vector<int32_t> activated;
    std::function<void(const FrontWindow&)> handler;

    bool available() override { return true; }
    std::optional<FrontWindow> frontWindow() override
    {
        if (nothingInFront)
            return std::nullopt;
        return front;
    }
    uint64_t activations() override { return activated.size(); }
    bool otherAppActivatedSince(uint64_t since, int32_t pid) override
    {
        for (size_t i = since; i < activated.size(); ++i)
            if (activated[i] != pid)
                return true;
        return false;
    }
    void setActivationHandler(std::function<void(const FrontWindow&)> h) override { handler = std::move(h); }
};

/// A focused element chosen by the test, and the answer each app gives to a wake request.
class FakeAccessibility final : public Accessibility {
public:
    std::optional<ElementInfo> focus =
        ElementInfo{{QStringLiteral(":1.5"), QStringLiteral("/a/1")}, QStringLiteral("text"), true, true, false};
    WakeAnswer answer = WakeAnswer::on;
    std::atomic<int> wakes{0};
    std::atomic<int> focusLookups{0};

    bool available() override { return true; }
    std::optional<ElementInfo> focusedElement(int32_t) override
    {
        ++focusLookups;
        return focus;
    }
    std::optional<ElementInfo> describe(const ElementRef&) override { return focus; }
    /// Whether the focused element still has the focus, as the test says; each question counted.
    std::atomic<bool> holdsFocus{true};
    std::atomic<int> focusChecks{0};
    std::optional<bool> hasFocus(const ElementRef&) override
    {
        ++focusChecks;
        return holdsFocus.load();
    }
    std::optional<QString> text(const ElementRef&) override { return std::nullopt; }
    std::optional<int> caret(const ElementRef&) override { return std::nullopt; }
    std::optional<QString> pageAddress(const ElementRef&) override { return std::nullopt; }
    WakeAnswer wake(int32_t) override
    {
        ++wakes;
        return answer;
    }
};

/// A clipboard in memory with a change count, that records what happened to it in order. The app that pastes
/// is played by `onPaste`, run when the chord goes out.
class FakeClipboard final : public Clipboard {
public:
    std::mutex lock;
    ClipboardContents contents;
    uint64_t count = 1;
    uint64_t ourCount = 0;
    /// The windows of the programs that fetched each write.
    std::map<uint64_t, std::vector<uint64_t>> fetches;
    QStringList events;
    bool snapshotFails = false;
    bool writeFails = false;
    /// A clipboard manager took our text over and serves it to whoever pastes, out of our sight.
    bool managerServes = false;

    /// Someone else writes: the person copies.
    void copyByPerson(const QString& text)
    {
        std::lock_guard guard(lock);
        contents = {{{QStringLiteral("UTF8_STRING"), text.toUtf8(), {}}}};
        ++count;
        events << QStringLiteral("person copied");
    }
    /// The app fetches what is on the clipboard now: by default the one in front (of `FakeDesktop`), else the
    /// program of `window`.
    void fetchByApp(uint64_t window = 42)
    {
        std::lock_guard guard(lock);
        fetches[count].push_back(window);
        events << QStringLiteral("fetched ") +
                      QString::fromUtf8(contents.formats.empty() ? QByteArray() : contents.formats[0].data);
    }

    Result<ClipboardContents> snapshot(Selection) override
    {
        std::lock_guard guard(lock);
        if (snapshotFails)
            return failure(Error::plain(QStringLiteral("owner hangs")));
        events << QStringLiteral("snapshot");
        return contents;
    }
    Result<uint64_t> setText(Selection, const QString& text) override
    {
        std::lock_guard guard(lock);
        if (writeFails)
            return failure(Error::plain(QStringLiteral("no owner")));
        contents = {{{QStringLiteral("UTF8_STRING"), text.toUtf8(), {}}}};
        events << QStringLiteral("set ") + text;
        return ++count;
    }
    Result<uint64_t> setImage(Selection, const QByteArray& png) override
    {
        std::lock_guard guard(lock);
        contents = {{{QStringLiteral("image/png"), png, {}}}};
        events << QStringLiteral("image ") + QString::fromUtf8(png);
        return ++count;
    }
    uint64_t changeCount(Selection) override
    {
        std::lock_guard guard(lock);
        return count;
    }
    bool isOurs(Selection, uint64_t c) override
    {
        std::lock_guard guard(lock);
        return c == count;
    }
    int timesFetched(Selection, uint64_t c, uint64_t client) override
    {
        std::lock_guard guard(lock);
        const std::vector<uint64_t>& by = fetches[c];
        return int(client == 0 ? by.size() : std::count(by.begin(), by.end(), client));
    }
    bool servedByUs(Selection, uint64_t c) override
    {
        std::lock_guard guard(lock);
        return c == count && !managerServes;
    }
    bool restoreIfOurs(Selection, uint64_t c, const ClipboardContents& saved) override
    {
        std::lock_guard guard(lock);
        if (c != count)
            return false;
        contents = saved;
        ++count;
        events << QStringLiteral("restored");
        return true;
    }
};

class FakeKeystrokes final : public Keystrokes {
public:
    std::vector<PasteChord> posted;
    std::function<void()> onPaste;
    bool postFails = false;

    void hold(const HeldModifiers& keys)
    {
        std::lock_guard guard(lock);
        held = keys;
    }

    bool available() override { return true; }
    Result<void> postPaste(PasteChord chord) override
    {
        if (postFails)
            return failure(Error::plain(QStringLiteral("no event")));
        posted.push_back(chord);
        if (onPaste)
            onPaste();
        return {};
    }
    HeldModifiers heldModifiers() override
    {
        std::lock_guard guard(lock);
        return held;
    }

private:
    std::mutex lock;
    HeldModifiers held;
};

} // namespace tolva::test
