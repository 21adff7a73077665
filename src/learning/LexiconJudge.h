#pragma once

#include "learning/Finding.h"

#include <functional>

namespace tolva {
class Lexicon;

namespace Correction {

/// The judge of one reading: each word-class question reaches the lexicon at most once per word, and the
/// lexicon is asked for (`lexicon()`, which may build it) only when a question is not in the memo yet.
[[nodiscard]] Judge lexiconJudge(std::function<const Lexicon&()> lexicon);

} // namespace Correction
} // namespace tolva
