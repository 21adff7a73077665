#include "SpeechSupport.h"

#include "base/Paths.h"

#include <pwd.h>
#include <unistd.h>

namespace tolva::speechtest {

QString modelFolder()
{
    if (const QString set = qEnvironmentVariable("TOLVA_SPEECH_MODEL"); !set.isEmpty())
        return set;
    // The tests run with a home of their own; the model is in the account's real one, unless the test
    // desktop linked it into its home and left that in place.
    if (!qEnvironmentVariableIsEmpty("TOLVA_KEEP_HOME"))
        return Paths::join(Paths::dataHome(), QStringLiteral("Tolva/Speech"));
    const passwd* account = getpwuid(getuid());
    const QString home = account ? QString::fromLocal8Bit(account->pw_dir) : QString();
    return Paths::join(home, QStringLiteral(".local/share/Tolva/Speech"));
}

} // namespace tolva::speechtest
