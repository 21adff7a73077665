#pragma once

#include "base/Paths.h"
#include "base/Result.h"
#include "records/HandedWords.h"

#include <QString>

#include <optional>

namespace tolva::CaptureSeal {

/// Others can write into the library, so Tolva marks what it made itself with a keyed digest under this
/// installation's key, and the helper hands an agent only what carries that mark. There are three marks, each a
/// file in the capture folder:
/// - recorded: Tolva made this folder for a take of its own (written when the folder is made);
/// - made: the words Tolva made of that take when it finished it, kept with the mark;
/// - sent: the words handed to one agent, when the person sends the capture.
inline constexpr const char* recordedFile = "recorded.json";
inline constexpr const char* madeFile = "made.json";
inline constexpr const char* filename = "sent.json";

/// This installation's key: "agent-key" beside the settings, readable by the person alone.
[[nodiscard]] Path keyFile();

/// Marks `folder` as made by Tolva for a take of its own, making the key first when there is none.
[[nodiscard]] Result<void> markRecorded(const Path& folder);
/// Whether `folder` carries the mark of a folder Tolva made here.
[[nodiscard]] bool wasRecorded(const Path& folder);

/// Keeps the words Tolva made of its take in `folder`, with their mark.
[[nodiscard]] Result<void> keepMade(const Path& folder, const HandedWords& made);
/// The words Tolva made of the take in `folder`, when their mark holds.
[[nodiscard]] std::optional<HandedWords> made(const Path& folder);

/// Marks `folder` as handed to `target` with `handed`.
[[nodiscard]] Result<void> write(const Path& folder, const QString& target, const HandedWords& handed);
/// What `folder` hands to `target`: read once, and given only when the mark holds over exactly those bytes.
[[nodiscard]] std::optional<HandedWords> handedTo(const Path& folder, const QString& target);
/// What was handed to whichever agent the sent mark names, else the words Tolva made, when a mark holds.
[[nodiscard]] std::optional<HandedWords> marked(const Path& folder);

} // namespace tolva::CaptureSeal
