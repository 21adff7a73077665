#include "ink/CopyWithSheet.h"
#include "platform/Clipboard.h"
#include "support/LogText.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QImage>

#include <gtest/gtest.h>

#include <mutex>

using namespace tolva;
using namespace std::chrono_literals;

namespace {

/// A clipboard whose change count rises with every owner. A clipboard manager keeping our words raises it too,
/// but the selection still holds our write; anybody else's copy ends that.
class ManagedClipboard final : public Clipboard {
public:
    /// After our words: nothing, a manager takes them over unchanged, the person copies, or the person copies
    /// while the new owner is still being asked whether it holds our words (they look ours until the write).
    enum class Next { nobody, managerKeepsOurs, personCopies, personCopiesUnasked };

    Result<ClipboardContents> snapshot(Selection) override
    {
        std::lock_guard guard(m_lock);
        return m_contents;
    }
    Result<uint64_t> setText(Selection, const QString& text) override
    {
        std::lock_guard guard(m_lock);
        m_contents = {{{QStringLiteral("UTF8_STRING"), text.toUtf8(), {}}}};
        m_ours = ++m_count;
        return m_ours;
    }
    Result<uint64_t> setImage(Selection, const QByteArray&) override { return failure(Error::plain(QString())); }
    uint64_t changeCount(Selection) override
    {
        std::lock_guard guard(m_lock);
        return m_count;
    }
    bool isOurs(Selection, uint64_t count) override
    {
        std::lock_guard guard(m_lock);
        return count == m_ours;
    }
    int timesFetched(Selection, uint64_t, uint64_t) override { return 0; }
    bool servedByUs(Selection, uint64_t count) override { return count == changeCount(Selection::clipboard); }
    bool restoreIfOurs(Selection, uint64_t count, const ClipboardContents& contents) override
    {
        std::lock_guard guard(m_lock);
        if (count != m_ours || m_unasked)
            return false;
        m_contents = contents;
        m_ours = ++m_count;
        return true;
    }

    /// What happens to the clipboard right after our words are on it.
    void after(Next next)
    {
        std::lock_guard guard(m_lock);
        ++m_count;
        if (next == Next::personCopies || next == Next::personCopiesUnasked)
            m_contents = {{{QStringLiteral("UTF8_STRING"), QByteArray("the person's own copy"), {}}}};
        if (next == Next::personCopiesUnasked)
            m_unasked = true;
        else if (next != Next::managerKeepsOurs)
            m_ours = 0;
    }
    [[nodiscard]] QByteArray data(const QString& name)
    {
        std::lock_guard guard(m_lock);
        return m_contents.data(name);
    }

private:
    std::mutex m_lock;
    ClipboardContents m_contents;
    uint64_t m_count = 0;
    uint64_t m_ours = 0;
    bool m_unasked = false;
};

/// A take with one mark whose crop is written, its transcript still being finished until `finish`.
struct Take {
    test::TempDir dir;
    Take()
    {
        QImage crop(300, 200, QImage::Format_RGB32);
        crop.fill(Qt::white);
        (void)dir.makeFolder(QStringLiteral("annotations"));
        EXPECT_TRUE(crop.save(dir.file(QStringLiteral("annotations/a01.png")), "PNG"));
        dir.write(QStringLiteral("session.json"), R"({"version":1,"app":"Tolva","transcript":"transcript.json",
            "recording":{"video":"","duration":6,"width":1920,"height":1080,"startedAt":"2026-12-29T04:00:00Z"},
            "annotations":[{"id":"a01","t":[1,2],"stroke":"freehand","color":"#FF0000","bbox":[1,2,3,4],"said":"",
              "app":"","window":"","crop":"annotations/a01.png","strokes":1}]})");
        dir.write(QStringLiteral("transcript.json"), R"({"version":1,"engine":"e","locale":"en","duration":6,
            "text":"x","segments":[{"start":0,"end":2,"text":"Fix this."}],"words":[]})");
        dir.write(QStringLiteral("meta.json"), R"({"transcript":"pending"})");
    }
    void finish() { dir.write(QStringLiteral("meta.json"), R"({"transcript":"done"})"); }
};

TEST(CopyWithSheet, TheSheetJoinsTheWordsUnlessSomebodyElseCopiedMeanwhile)
{
    using Next = ManagedClipboard::Next;
    const struct {
        const char* what;
        Next next;
        bool sheet;
    } cases[] = {
        {"nothing else happens", Next::nobody, true},
        {"a clipboard manager keeps our words", Next::managerKeepsOurs, true},
        {"the person copies something else", Next::personCopies, false},
        {"the person copies while the new owner is being asked", Next::personCopiesUnasked, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ManagedClipboard system;
        PlatformSheetClipboard clipboard(system);
        Take take;
        CopyWithSheet::copyTranscript(clipboard, QStringLiteral("Fix this."), take.dir.path());
        ASSERT_TRUE(test::waitUntil([&] { return system.data(QStringLiteral("UTF8_STRING")) == "Fix this."; }));
        if (c.next != Next::nobody)
            system.after(c.next);
        const auto dropped = [&] {
            return static_cast<int>(test::logText().count(QStringLiteral("sheet dropped, the clipboard changed")));
        };
        const auto added = [&] { return static_cast<int>(test::logText().count(QStringLiteral("with its sheet"))); };
        const int droppedBefore = dropped(), addedBefore = added();
        take.finish();
        if (c.sheet) {
            EXPECT_TRUE(
                test::waitUntil([&] { return system.data(QStringLiteral("image/png")).startsWith("\x89PNG"); }));
            EXPECT_EQ(system.data(QStringLiteral("UTF8_STRING")), "Fix this.");
        } else {
            // The copy gives up at its next look at the clipboard, a quarter of a second later.
            EXPECT_FALSE(test::waitUntil([&] { return !system.data(QStringLiteral("image/png")).isEmpty(); }, 1500ms));
            EXPECT_EQ(system.data(QStringLiteral("UTF8_STRING")), "the person's own copy");
        }
        if (c.next == Next::personCopiesUnasked) {
            // The sheet was drawn, found the clipboard changed at its write, and says so.
            EXPECT_TRUE(test::waitUntil([&] { return dropped() == droppedBefore + 1; }))
                << test::logText().toStdString();
            EXPECT_EQ(added(), addedBefore);
        }
    }
}

} // namespace
