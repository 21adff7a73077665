#pragma once

#include "hearing/ClipTranscriber.h"

#include <vector>

namespace tolva {

/// The system voices of flite. The text goes to the program in a file beside the clip, never on its command
/// line, so that no word can be read as an option.
class FliteVoice : public ClipVoice {
public:
    explicit FliteVoice(Path program = QStringLiteral("/usr/bin/flite"));

    [[nodiscard]] QString extension() const override { return QStringLiteral("wav"); }
    /// Each clip in a process of its own.
    [[nodiscard]] std::vector<bool> sayAll(const std::vector<Request>& requests, double timeoutSeconds) override;

private:
    Path m_program;
};

} // namespace tolva
