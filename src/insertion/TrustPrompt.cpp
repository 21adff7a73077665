/*
 * Runs the show callback when axGranted() is false; a call made while it is true leaves the one
 * showing unspent.
 */
#include "insertion/TrustPrompt.h"

#include "base/Log.h"
#include "platform/Permissions.h"

namespace tolva {

bool TrustPrompt::requestOnce()
{
    if (m_prompted || m_permissions.axGranted())
        return false;
    m_prompted = true;
    Log::write(QStringLiteral("dictation: the paste keys cannot be posted; showing what is missing"));
    if (m_show)
        m_show();
    return true;
}

} // namespace tolva
