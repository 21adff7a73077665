#include "ink/CopyWithSheet.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "ink/TakeSheet.h"
#include "platform/Clipboard.h"

#include <chrono>
#include <thread>

namespace tolva {

void PlatformSheetClipboard::setText(const QString& text)
{
    if (auto count = m_clipboard.setText(Selection::clipboard, text))
        m_written = *count;
    else
        Log::write(QStringLiteral("dictation: copy failed: ") + count.error().message);
}

bool PlatformSheetClipboard::setTextAndPng(const QString& text, const QByteArray& png)
{
    // One entry with both, so that a text field takes the words and an image field the picture.
    ClipboardContents contents;
    const QByteArray utf8 = text.toUtf8();
    contents.formats = {{QStringLiteral("UTF8_STRING"), utf8, {}},
                        {QStringLiteral("text/plain;charset=utf-8"), utf8, {}},
                        {QStringLiteral("image/png"), png, {}}};
    return m_clipboard.restoreIfOurs(Selection::clipboard, m_written, contents);
}

uint64_t PlatformSheetClipboard::changeCount()
{
    // A clipboard manager that takes over our copy keeps it unchanged: the copy is still the one we made.
    const uint64_t written = m_written;
    if (written != 0 && m_clipboard.isOurs(Selection::clipboard, written))
        return written;
    return m_clipboard.changeCount(Selection::clipboard);
}

namespace CopyWithSheet {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto sheetWait = std::chrono::seconds(10);
constexpr auto pollEvery = std::chrono::milliseconds(250);

void addSheet(SheetClipboard* clipboard, const QString& text, const Path& dir, uint64_t count)
{
    const QString name = Paths::lastComponent(dir);
    const auto start = Clock::now();
    for (;;) {
        if (TakeSheet::ready(dir)) {
            auto sheet = TakeSheet::make(dir);
            if (!sheet) {
                Log::write(QStringLiteral("dictation: copy %1 words only, no sheet drawn").arg(name));
                return;
            }
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            SerialQueue::named(".paste").async([clipboard, text, name, count, ms, sheet = std::move(*sheet)] {
                // The count may still be ours while a new owner is being asked whether it keeps our copy; the
                // write itself looks once more.
                if (clipboard->changeCount() != count || !clipboard->setTextAndPng(text, sheet.png)) {
                    Log::write(
                        QStringLiteral("dictation: copy %1 sheet dropped, the clipboard changed meanwhile").arg(name));
                    return;
                }
                Log::write(QStringLiteral("dictation: copy %1 with its sheet, %2×%3 px, %4 KB, +%5ms")
                               .arg(name)
                               .arg(sheet.width)
                               .arg(sheet.height)
                               .arg(sheet.png.size() / 1024)
                               .arg(QString::number(ms, 'f', 0)));
            });
            return;
        }
        if (Clock::now() - start >= sheetWait) {
            Log::write(QStringLiteral("dictation: copy %1 words only, its marks not ready in 10 s").arg(name));
            return;
        }
        if (clipboard->changeCount() != count)
            return; // the person copied something else
        std::this_thread::sleep_for(pollEvery);
    }
}

} // namespace

void copyTranscript(SheetClipboard& clipboard, const QString& text, const std::optional<Path>& sheetDir)
{
    SheetClipboard* board = &clipboard;
    SerialQueue::named(".paste").async([board, text, sheetDir] {
        board->setText(text);
        if (!sheetDir)
            return;
        const uint64_t count = board->changeCount();
        SerialQueue::named(".sheet").async(
            [board, text, dir = *sheetDir, count] { addSheet(board, text, dir, count); });
    });
}

} // namespace CopyWithSheet
} // namespace tolva
