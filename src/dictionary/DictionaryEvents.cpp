#include "dictionary/DictionaryEvents.h"

#include "base/SerialQueue.h"

#include <QCoreApplication>

namespace tolva {

DictionaryEvents& DictionaryEvents::instance()
{
    static auto* events = [] {
        auto* made = new DictionaryEvents;
        // The object lives on the main thread, where its signals are delivered.
        if (QCoreApplication* app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *events;
}

void DictionaryEvents::postWordsChanged(QStringList ids)
{
    runOnMain([ids = std::move(ids)] { Q_EMIT instance().wordsChanged(ids); });
}

void DictionaryEvents::postRulesChanged()
{
    runOnMain([] { Q_EMIT instance().rulesChanged(); });
}

} // namespace tolva
