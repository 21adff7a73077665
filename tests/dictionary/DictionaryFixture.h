/*
 * Gives a test its own word file and turns the dictionary's signals into plain values to compare.
 * A test changes something, calls drain() and then reads what was recorded.
 */
#pragma once

#include "dictionary/DictionaryEvents.h"
#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include "QtPrinting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tolva::test {

/// Points both dictionary files into a fresh folder and records the announcements.
class DictionaryFixture : public ::testing::Test {
protected:
    // A derived fixture with its own SetUp must call this one, or nothing is redirected or
    // recorded.
    void SetUp() override
    {
        WordList::setFile(dir.file(QStringLiteral("dictionary.json")));
        WordRules::setFileOverride(std::nullopt);
        // Runs before the connections are made, so events left from earlier work or from switching
        // files are not counted.
        drain();
        QObject::connect(&DictionaryEvents::instance(), &DictionaryEvents::wordsChanged, &receiver,
                         [this](const QStringList& ids) { announced.append(ids); });
        QObject::connect(&DictionaryEvents::instance(), &DictionaryEvents::rulesChanged, &receiver,
                         [this] { ++rulesAnnounced; });
    }
    void TearDown() override { WordList::setFile(WordList::defaultFile()); }

    /// Delivers what was posted so far.
    static void drain()
    {
        // Repeated passes also deliver events posted while handling an earlier one.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    [[nodiscard]] QByteArray wordsFile() const { return dir.read(QStringLiteral("dictionary.json")); }

    TempDir dir;
    QObject receiver;
    // Ids from successive announcements run together in one flat list, in order of arrival.
    QStringList announced;
    int rulesAnnounced = 0;
};

} // namespace tolva::test
