#include "SpeechSupport.h"

#include "base/Paths.h"

namespace tolva::speechtest {

QString modelFolder()
{
    const QString set = qEnvironmentVariable("TOLVA_SPEECH_MODEL");
    return set.isEmpty() ? Paths::join(Paths::dataHome(), QStringLiteral("Tolva/Speech")) : set;
}

} // namespace tolva::speechtest
