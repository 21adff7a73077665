#pragma once

#include "base/SerialQueue.h"
#include "shaping/Shape.h"

#include <QHash>

#include <map>
#include <memory>
#include <set>

namespace tolva {

/// Shapes a dictation chunk by chunk while the user is still talking, with the local model, so that at the end of
/// the take most of it is shaped already. One request is in flight at a time; a chunk is sent at most once.
class ShapeStream : public std::enable_shared_from_this<ShapeStream> {
public:
    /// Asks the model; a request whose token is cancelled ends at once without an answer.
    using Shaper = std::function<Task<std::optional<QString>>(const QString& system, const QString& text,
                                                              double timeout, CancelToken cancel)>;
    /// The clean-up of the text heard so far, as a take's words get it.
    using Cleaner = std::function<QString(const QString& text, const std::optional<QString>& locale)>;

    struct Key {
        QString system;
        QString text;
        friend bool operator==(const Key&, const Key&) = default;
        friend auto operator<=>(const Key& a, const Key& b)
        {
            if (auto c = QString::compare(a.system, b.system); c != 0)
                return c <=> 0;
            return QString::compare(a.text, b.text) <=> 0;
        }
    };

    /// Quiet time after a heard text before the stream looks again.
    static inline double settle = 0.25;
    /// The time-out of every chunk request.
    static constexpr double patience = 10.0;

    /// Without a `clean`, the heard text is taken as it stands.
    ShapeStream(ShapeOptions options, std::optional<AppKind> kind, std::optional<QStringList> dictionary, Shaper shaper,
                Cleaner clean = {});
    ~ShapeStream();

    /// The latest final text of the live transcription. Returns at once.
    void heard(const QString& text, const std::optional<QString>& locale);
    /// The app in front turned out to be of another kind.
    void retarget(std::optional<AppKind> kind);
    /// The take stopped: no more text is taken and no new request is sent.
    void end();
    /// (requests sent, answers kept), for tests and the log.
    [[nodiscard]] std::pair<int, int> counts();

    /// The outcome of the finished take: the chunks shaped during the take that still fit `text`, the one in
    /// flight, and the stretches in between shaped now, joined; else the whole take in one request. Within the
    /// text's budget; never fails.
    [[nodiscard]] Task<Shape::Outcome> outcome(const QString& text, const std::optional<QString>& locale,
                                               const ShapeOptions& options, const std::optional<AppTarget>& app,
                                               std::shared_ptr<ShapeEngine> engine,
                                               std::optional<QStringList> dictionary);

private:
    struct Snapshot {
        std::map<Key, QString> kept;
        std::optional<std::pair<Key, Task<std::optional<QString>>>> asking;
    };
    [[nodiscard]] Snapshot stopped();
    void consider();
    void send(const Key& key);
    void answered(const Key& key, const std::optional<QString>& answer);

    const ShapeOptions m_options;
    const Shaper m_shaper;
    const Cleaner m_clean;
    SerialQueue m_queue;
    // On the queue only.
    std::optional<AppKind> m_kind;
    std::optional<QStringList> m_dictionary;
    QStringList m_heard;
    std::optional<QString> m_locale;
    std::map<Key, QString> m_kept;
    std::set<Key> m_tried;
    QHash<QString, QString> m_prompts;
    std::optional<std::pair<Key, Task<std::optional<QString>>>> m_asking;
    bool m_ended = false;
    int m_round = 0;
    int m_sent = 0;
};

} // namespace tolva
