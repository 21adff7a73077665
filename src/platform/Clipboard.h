#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace tolva {

/// The two selections a paste may go through: the clipboard, and the primary selection that some terminals
/// paste instead.
enum class Selection { clipboard, primary };

/// Everything a selection held: each of its formats ("text/plain;charset=utf-8", "image/png", the owner's own)
/// with its data. Empty when nobody owned the selection.
struct ClipboardContents {
    struct Format {
        /// The name the owner offers it under.
        QString name;
        QByteArray data;
        /// The owner's word for the data's kind, when it differs from the name ("UTF8_STRING" for "TEXT").
        QString type;
    };
    std::vector<Format> formats;
    [[nodiscard]] bool isEmpty() const { return formats.empty(); }
    [[nodiscard]] QByteArray data(const QString& name) const
    {
        for (const Format& format : formats)
            if (format.name == name)
                return format.data;
        return {};
    }
};

/// The system clipboard. A change count grows with every new owner; a write of ours gives the count it made,
/// and the count stays ours while nobody else writes. A clipboard manager that takes over our own text is not
/// somebody else writing. Owners that do not answer cost only the time-out.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    /// Every format of the selection with its data; an error when an owner does not hand over what it offers.
    [[nodiscard]] virtual Result<ClipboardContents> snapshot(Selection selection) = 0;
    /// Puts `text` on the selection and gives the change count of that write.
    [[nodiscard]] virtual Result<uint64_t> setText(Selection selection, const QString& text) = 0;
    /// Puts an image on the selection and gives the change count of that write.
    [[nodiscard]] virtual Result<uint64_t> setImage(Selection selection, const QByteArray& png) = 0;
    [[nodiscard]] virtual uint64_t changeCount(Selection selection) = 0;
    /// Whether the selection still holds the write that gave `count`.
    [[nodiscard]] virtual bool isOurs(Selection selection, uint64_t count) = 0;
    /// How often the program that owns the window `client` fetched the data of the write that gave `count`; with
    /// `client` 0, how often any other program did. A clipboard manager's copy is never counted.
    [[nodiscard]] virtual int timesFetched(Selection selection, uint64_t count, uint64_t client) = 0;
    /// Whether we alone still serve the write that gave `count`: nobody, not even a clipboard manager keeping our
    /// text, took the selection over since. Only then does a fetch that never came show that nobody pasted it.
    [[nodiscard]] virtual bool servedByUs(Selection selection, uint64_t count) = 0;
    /// Puts `contents` back when the selection still holds the write that gave `count`, and hands them to a
    /// clipboard manager, when one runs, so that they outlive Tolva. True when they were put back.
    [[nodiscard]] virtual bool restoreIfOurs(Selection selection, uint64_t count,
                                             const ClipboardContents& contents) = 0;
};

} // namespace tolva
