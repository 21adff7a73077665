#pragma once

#include "base/Paths.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>

namespace tolva {

/// What copying a capture needs of the clipboard. Any thread; the owner of the clipboard serialises the calls.
class SheetClipboard {
public:
    virtual ~SheetClipboard() = default;
    /// Replaces the clipboard with the text.
    virtual void setText(const QString& text) = 0;
    /// Replaces the clipboard with one entry holding the text and the picture, while it still holds our text
    /// alone; true when it did.
    [[nodiscard]] virtual bool setTextAndPng(const QString& text, const QByteArray& png) = 0;
    /// Raised by every write to the clipboard, ours or anyone else's, but not by a clipboard manager keeping ours.
    [[nodiscard]] virtual uint64_t changeCount() = 0;
};

class Clipboard;

/// The system clipboard as a copy needs it: the words first, then the words with the sheet in one entry.
class PlatformSheetClipboard final : public SheetClipboard {
public:
    explicit PlatformSheetClipboard(Clipboard& clipboard) : m_clipboard(clipboard) {}
    void setText(const QString& text) override;
    [[nodiscard]] bool setTextAndPng(const QString& text, const QByteArray& png) override;
    [[nodiscard]] uint64_t changeCount() override;

private:
    Clipboard& m_clipboard;
    std::atomic<uint64_t> m_written{0};
};

namespace CopyWithSheet {

/// Copies the text at once and, for a folder with marks, adds the take's sheet to the same entry as soon as it is
/// drawn, while the clipboard still holds this copy. Returns at once.
void copyTranscript(SheetClipboard& clipboard, const QString& text, const std::optional<Path>& sheetDir);

} // namespace CopyWithSheet
} // namespace tolva
