#include "support/LogText.h"

#include "base/Files.h"
#include "base/Log.h"

namespace tolva::test {

QString logText()
{
    Log::flush();
    return QString::fromUtf8(Files::read(Log::path()).value_or(QByteArray()));
}

} // namespace tolva::test
