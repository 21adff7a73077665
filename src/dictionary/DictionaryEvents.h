#pragma once

#include <QObject>
#include <QStringList>

namespace tolva {

/// Announces changes to the dictionary files. Signals are always emitted on the main thread, after the call
/// that made the change has returned.
class DictionaryEvents : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static DictionaryEvents& instance();

    /// Posts `wordsChanged(ids)` on the main thread.
    static void postWordsChanged(QStringList ids);
    /// Posts `rulesChanged()` on the main thread.
    static void postRulesChanged();

Q_SIGNALS:
    /// Words were added, re-stamped, edited or removed; `ids` names them.
    void wordsChanged(const QStringList& ids);
    /// dictionary-rules.json was rewritten.
    void rulesChanged();
};

} // namespace tolva
