#pragma once

#include "records/SessionManifest.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tolva {

/// What an agent is handed of a capture: the words, and what its report prints beside them. Tolva keeps this
/// with its mark when it makes the words, so that the agent is given what Tolva made and never what the folder
/// happens to hold by then.
struct HandedWords {
    QString words;
    QString locale;
    QString engine;
    QString startedAt;
    std::optional<double> duration;
    std::vector<SessionAnnotation> marks;

    /// One JSON text, the form the mark is made over.
    [[nodiscard]] QByteArray encoded() const;
    [[nodiscard]] static std::optional<HandedWords> decode(QByteArrayView bytes);

    friend bool operator==(const HandedWords&, const HandedWords&) = default;
};

} // namespace tolva
