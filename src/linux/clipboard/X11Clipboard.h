#pragma once

#include "platform/Clipboard.h"

#include <memory>

namespace tolva {

/// The CLIPBOARD and PRIMARY selections of X11, on a thread and a display connection of their own. It reads
/// every target an owner offers (large ones in INCR steps), serves what it owns the same way, counts owners with
/// XFixes, and hands what it puts back to a clipboard manager (CLIPBOARD_MANAGER's SAVE_TARGETS) when one runs.
class X11Clipboard final : public Clipboard {
public:
    X11Clipboard();
    ~X11Clipboard() override;

    [[nodiscard]] bool available() const;

    [[nodiscard]] Result<ClipboardContents> snapshot(Selection selection) override;
    [[nodiscard]] Result<uint64_t> setText(Selection selection, const QString& text) override;
    [[nodiscard]] Result<uint64_t> setImage(Selection selection, const QByteArray& png) override;
    [[nodiscard]] uint64_t changeCount(Selection selection) override;
    [[nodiscard]] bool isOurs(Selection selection, uint64_t count) override;
    [[nodiscard]] int timesFetched(Selection selection, uint64_t count, uint64_t client) override;
    [[nodiscard]] bool servedByUs(Selection selection, uint64_t count) override;
    [[nodiscard]] bool restoreIfOurs(Selection selection, uint64_t count, const ClipboardContents& contents) override;

    struct Worker;

private:
    std::unique_ptr<Worker> m_worker;
};

} // namespace tolva
