/*
 * Shapes the speech heard so far chunk by chunk while a take is still running, then builds the
 * finished take from those answers. During the take, heard text is gathered on one serial queue,
 * cleaned and cut into chunks, and sent to the shaper one request at a time; accepted answers are
 * kept under their prompt and text together. At the stop, `outcome` ends the stream, takes a
 * snapshot and matches whole sentences of the final text against it. What is missing is shaped
 * then, and the whole take is sent as one request if the pieces fail. The stream's changing state
 * is touched only on its queue, while the blocking waits of the finish run on stage workers.
 */
#include "shaping/ShapeStream.h"

#include "base/Clock.h"
#include "shaping/AppKind.h"
#include "shaping/Deadline.h"
#include "shaping/ShapeChunks.h"
#include "shaping/ShapeClock.h"
#include "shaping/ShapeWorkers.h"

#include <QSet>

#include <chrono>

namespace tolva {
namespace {

using Answer = std::optional<QString>;

/// The answer of a request, waiting at most `seconds`; nothing when it has not come by then.
Answer awaitAnswer(const Task<Answer>& task, double seconds)
{
    // A negative time counts as zero, and 1.5 seconds becomes 1500 ms. A time-out and a request
    // that ended without text both come back as nothing, so callers can't tell them apart.
    auto got = task.wait(std::chrono::milliseconds(static_cast<qint64>(std::max(seconds, 0.0) * 1000)));
    return got ? *got : std::nullopt;
}

QString plural(qsizetype n) { return n == 1 ? QString() : QStringLiteral("s"); }

} // namespace

ShapeStream::ShapeStream(ShapeOptions options, std::optional<AppKind> kind, std::optional<QStringList> dictionary,
                         Shaper shaper, Cleaner clean)
    : m_options(options), m_shaper(std::move(shaper)), m_clean(std::move(clean)),
      m_queue(QStringLiteral("app.tolva.Tolva.shapeStream")), m_kind(kind), m_dictionary(std::move(dictionary))
{
}

// By now the weak pointers held by queued work no longer lock, so a block that still runs returns
// without touching the stream.
ShapeStream::~ShapeStream() { m_queue.stop(); }

void ShapeStream::heard(const QString& text, const std::optional<QString>& locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // Queued work holds the stream weakly: the last owner may let it go while work is still queued.
    m_queue.async([weak = weak_from_this(), trimmed, locale] {
        auto self = weak.lock();
        if (!self || self->m_ended)
            return;
        self->m_heard << trimmed;
        // The latest locale applies to everything heard so far, because `consider` cleans the
        // whole joined text again each time.
        self->m_locale = locale;
        // Numbers this hearing so that only the last one in a quiet spell leads to work. If rounds
        // 4 and 5 come within `settle`, the timer of round 4 finds `m_round` at 5 and does
        // nothing.
        const int round = ++self->m_round;
        (void)Deadline::after(settle, [weak, round] {
            // The timer's callback only hops back to the queue; `m_round` may be read nowhere
            // else.
            if (auto later = weak.lock())
                later->m_queue.async([weak, round] {
                    if (auto now = weak.lock(); now && now->m_round == round)
                        now->consider();
                });
        });
    });
}

void ShapeStream::retarget(std::optional<AppKind> kind)
{
    m_queue.async([weak = weak_from_this(), kind] {
        auto self = weak.lock();
        if (!self || self->m_ended || kind == self->m_kind)
            return;
        self->m_kind = kind;
        // Prompts are cached by chunk text alone, so those built for the old kind must go.
        // `m_tried` can stay: its keys hold the prompt, so a chunk whose prompt changes counts as
        // new and is sent again.
        self->m_prompts.clear();
        self->consider();
    });
}

// Takes effect after the work queued before it. A request in flight isn't cancelled: its answer
// can still be kept, but no further chunk is sent.
void ShapeStream::end()
{
    m_queue.async([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->m_ended = true;
    });
}

// Waits for the queue. The first number counts the requests sent, failed ones included; the second
// counts the accepted answers.
std::pair<int, int> ShapeStream::counts()
{
    std::pair<int, int> out;
    m_queue.sync([&] { out = {m_sent, static_cast<int>(m_kept.size())}; });
    return out;
}

ShapeStream::Snapshot ShapeStream::stopped()
{
    Snapshot snapshot;
    m_queue.sync([&] {
        // Ending and copying happen in one queue block, so no new request can slip in between them
        // and be absent from the snapshot.
        m_ended = true;
        snapshot.kept = m_kept;
        snapshot.asking = m_asking;
    });
    return snapshot;
}

// Sends the first ready chunk not yet tried, if no request is in flight. Runs on the queue, after
// a settled hearing, a change of kind or an answer; the last of these is what moves the stream
// from one chunk to the next.
void ShapeStream::consider()
{
    if (m_ended || m_asking)
        return;
    const QString raw = m_heard.join(u' ');
    const QString cleaned = m_clean ? m_clean(raw, m_locale) : raw;
    // Both forms must end a sentence, since cleaning may change how the text closes.
    const bool complete = ShapeChunks::endsSentence(raw) && ShapeChunks::endsSentence(cleaned);
    if (!m_dictionary)
        m_dictionary = ShapeDictionary::load();
    const std::optional<AppKind> kind = m_options.adapt ? m_kind : std::nullopt;
    for (const auto& range : ShapeChunks::ready(cleaned, complete)) {
        const QString chunk = cleaned.mid(range.start, range.end - range.start);
        auto prompt = m_prompts.constFind(chunk);
        if (prompt == m_prompts.constEnd())
            prompt = m_prompts.insert(chunk, m_options.localPrompt(kind, Shape::names(chunk, *m_dictionary)));
        const Key key{*prompt, chunk};
        // A chunk that failed or was refused stays in `m_tried`, so it isn't asked for again
        // during the take. If later words change how an earlier chunk is cleaned or cut, its new
        // text makes a new key and is sent.
        if (m_kept.count(key) || m_tried.count(key))
            continue;
        send(key);
        return;
    }
}

void ShapeStream::send(const Key& key)
{
    m_tried.insert(key);
    ++m_sent;
    // A chunk sent while the person talks may still be taken up by the take's outcome: only its time-out ends it.
    Task<Answer> request = m_shaper(key.system, key.text, patience, CancelToken{});
    m_asking = std::make_pair(key, request);
    std::weak_ptr<ShapeStream> weak = weak_from_this();
    // The continuation may run on whichever thread finishes the request, so it passes the answer
    // to the queue before any state changes. Its weak hold keeps a slow request from prolonging
    // the stream's life.
    request.then(inlineExecutor(), [weak, key](const Answer& answer) {
        if (auto self = weak.lock())
            self->m_queue.async([weak, key, answer] {
                if (auto now = weak.lock())
                    now->answered(key, answer);
            });
    });
}

void ShapeStream::answered(const Key& key, const Answer& answer)
{
    if (m_asking && m_asking->first == key)
        m_asking.reset();
    if (answer) {
        const QString trimmed = answer->trimmed();
        // `accept` gives the reason for a refusal, so an empty result means the text is good. Only
        // then is it kept.
        if (!Shape::accept(key.text, trimmed, m_dictionary.value_or(QStringList{})))
            m_kept[key] = trimmed;
    }
    consider();
}

namespace {

/// A stretch of the finished take: shaped during the take, on its way, or still to be shaped.
struct Piece {
    enum class Kind { ready, coming, missing } kind;
    // The shaped answer when the piece is ready, but the take's own unshaped sentences when it is
    // coming or missing; those are needed for the prompt and for checking the answer.
    QString text;
    std::optional<Task<Answer>> handle;
};

/// The take cut into pieces: each longest run of whole sentences that a kept chunk, or the one in flight, shaped
/// under the same prompt, and the runs between them. A sentence that takes back the one before it is never cut
/// off from it.
std::vector<Piece> piecesOf(const QString& text, const std::map<ShapeStream::Key, QString>& kept,
                            const std::optional<std::pair<ShapeStream::Key, Task<Answer>>>& asking,
                            const ShapeOptions& options, std::optional<AppKind> kind, const QStringList& names)
{
    using Key = ShapeStream::Key;
    const auto sentences = ShapeChunks::sentences(text);
    // Marks the sentences that take back the one before. No piece may start at such a sentence,
    // except at the very beginning of the take, and none may end just before one.
    std::vector<bool> takeBack;
    for (const auto& s : sentences)
        takeBack.push_back(ShapeChunks::opener(QStringView(text).mid(s.range.start, s.range.end - s.range.start),
                                               true) == ShapeChunks::Opener::takeBack);

    // The candidates by chunk text, and their lengths, so that only spans of a fitting length are built.
    QHash<QString, std::vector<Key>> candidates;
    for (const auto& [key, answer] : kept)
        candidates[key.text].push_back(key);
    if (asking)
        candidates[asking->first.text].push_back(asking->first);
    QSet<qsizetype> lengths;
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it)
        lengths.insert(it.key().toUtf8().size());

    std::vector<Piece> pieces;
    auto span = [&](size_t i, size_t j) {
        return text.mid(sentences[i].range.start, sentences[j].range.end - sentences[i].range.start);
    };
    // The open run of unmatched sentences, first and last index included. With sentences A B C D
    // and a kept chunk "B C", the result is missing A, ready "B C", missing D.
    std::optional<std::pair<size_t, size_t>> gap;
    auto closeGap = [&] {
        if (gap)
            pieces.push_back({Piece::Kind::missing, span(gap->first, gap->second), std::nullopt});
        gap.reset();
    };
    size_t i = 0;
    while (i < sentences.size()) {
        bool matched = false;
        if (i == 0 || !takeBack[i]) {
            // Tries the longest stretch first: with four sentences and `i` at 1, `j` goes 3, 2, 1.
            for (size_t j = sentences.size(); j-- > i;) {
                if (j + 1 < sentences.size() && takeBack[j + 1])
                    continue;
                const QString stretch = span(i, j);
                if (!lengths.contains(stretch.toUtf8().size()))
                    continue;
                const auto found = candidates.constFind(stretch);
                if (found == candidates.constEnd())
                    continue;
                // The prompt is rebuilt from the take's final options, kind and names, so a chunk
                // shaped under a different prompt isn't used even though its text matches.
                const Key key{options.localPrompt(kind, Shape::names(stretch, names)), stretch};
                if (std::find(found->begin(), found->end(), key) == found->end())
                    continue;
                closeGap();
                // A matching key that isn't in `kept` can only have come from `asking`, which is
                // why `asking` may be dereferenced in the other branch.
                if (auto done = kept.find(key); done != kept.end())
                    pieces.push_back({Piece::Kind::ready, done->second, std::nullopt});
                else
                    pieces.push_back({Piece::Kind::coming, stretch, asking->second});
                i = j + 1;
                matched = true;
                break;
            }
        }
        if (!matched) {
            gap = gap ? std::make_pair(gap->first, i) : std::make_pair(i, i);
            ++i;
        }
    }
    closeGap();
    return pieces;
}

qsizetype countOf(const std::vector<Piece>& pieces, Piece::Kind kind)
{
    return std::count_if(pieces.begin(), pieces.end(), [kind](const Piece& p) { return p.kind == kind; });
}

/// What a take's pieces need to be finished: the stream's request, the time they have, and the log's note.
struct Finishing {
    QString text;
    ShapeOptions options;
    std::optional<AppKind> kind;
    QStringList names;
    QString model;
    ShapeStream::Shaper shaper;
    double start = 0;
    double budget = 0;
    std::function<QString(const std::optional<QString>& tail, qint64 ms)> note;

    // With a budget of 3 seconds, 1.8 are left after 1.2; once the budget is spent, every call
    // still gives 0.05 rather than zero or less.
    [[nodiscard]] double remaining() const { return std::max(budget - (monotonicSeconds() - start), 0.05); }
    [[nodiscard]] QString promptFor(const QString& piece) const
    {
        return options.localPrompt(kind, Shape::names(piece, names));
    }
};

/// The pieces joined, or why they could not be.
struct Joined {
    std::optional<QString> text;
    QString failure;
};

/// The pieces joined, once those still missing are shaped now and those on their way have come, each within
/// what is left of the budget.
Joined joinedPieces(const Finishing& f, const std::vector<Piece>& pieces, const CancelToken& token)
{
    // All missing pieces are requested before any wait begins, so their shaping can overlap. The
    // list runs parallel to `pieces`, with an empty entry for each piece that needs no new
    // request.
    std::vector<std::optional<Task<Answer>>> asked;
    for (const Piece& piece : pieces)
        asked.push_back(
            piece.kind == Piece::Kind::missing
                ? std::optional<Task<Answer>>(f.shaper(f.promptFor(piece.text), piece.text, f.remaining(), token))
                : std::nullopt);
    QStringList parts;
    std::optional<QString> failure;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const Piece& piece = pieces[k];
        if (piece.kind == Piece::Kind::ready) {
            parts << piece.text;
            continue;
        }
        if (token.isCancelled())
            return {std::nullopt, QStringLiteral("cancelled")};
        const Answer answer = awaitAnswer(piece.kind == Piece::Kind::coming ? *piece.handle : *asked[k], f.remaining());
        if (!answer) {
            // The first failure is the one reported; the loop still goes through the remaining
            // pieces.
            if (!failure)
                failure = QStringLiteral("no answer");
            continue;
        }
        const QString trimmed = answer->trimmed();
        if (Shape::accept(piece.text, trimmed, f.names)) {
            if (!failure)
                failure = QStringLiteral("refused");
            continue;
        }
        parts << trimmed;
    }
    if (failure)
        return {std::nullopt, *failure};
    const QString joined = ShapeChunks::join(parts);
    // Pieces that each passed may still not fit together, so the joined text is checked once more
    // against the whole take.
    if (const auto reason = Shape::accept(f.text, joined, f.names))
        return {std::nullopt, QStringLiteral("joined ") + *reason};
    return {joined, {}};
}

/// The take's outcome from its pieces, or from the whole take in one request when they do not make it; blocking,
/// on a worker of the stage. Nothing once the race is lost.
std::optional<Shape::Outcome> finishedPieces(const Finishing& f, const std::vector<Piece>& pieces,
                                             const CancelToken& token)
{
    Shape::Outcome out;
    out.model = f.model;
    const Joined joined = joinedPieces(f, pieces, token);
    if (token.isCancelled())
        return std::nullopt;
    if (joined.text) {
        out.text = joined.text;
        out.accepted = true;
        out.wordsIn = Shape::wordCount(f.text);
        out.wordsOut = Shape::wordCount(*out.text);
        out.ms = Shape::msSince(f.start);
        out.stream = f.note(std::nullopt, out.ms);
        return out;
    }
    const QString tail = QStringLiteral("whole take after ") + joined.failure;
    // Waits slightly longer than the time given to the request, leaving room for the request's own
    // time-out to report first.
    const Answer whole = awaitAnswer(f.shaper(f.promptFor(f.text), f.text, f.remaining(), token), f.remaining() + 0.05);
    if (!whole) {
        out.reason = QStringLiteral("no answer");
    } else {
        const QString trimmed = whole->trimmed();
        // A refused answer keeps its text in the outcome, with `reason` set and `accepted` false.
        out.text = trimmed;
        out.reason = Shape::accept(f.text, trimmed, f.names);
        out.accepted = !out.reason;
        out.wordsIn = Shape::wordCount(f.text);
        out.wordsOut = Shape::wordCount(*whole);
    }
    out.ms = Shape::msSince(f.start);
    out.stream = f.note(tail, out.ms);
    return out;
}

} // namespace

Task<Shape::Outcome> ShapeStream::outcome(const QString& text, const std::optional<QString>& locale,
                                          const ShapeOptions& options, const std::optional<AppTarget>& app,
                                          std::shared_ptr<ShapeEngine> engine, std::optional<QStringList> dictionary)
{
    // Taken before the worker is queued, so time spent waiting for a worker counts against the
    // budget. `shared_from_this` needs the stream to be owned by a shared pointer, and `self`
    // keeps it alive until the worker is done.
    const double start = monotonicSeconds();
    Promise<Shape::Outcome> result;
    auto self = shared_from_this();
    ShapeWorkers::run([=] {
        const Snapshot snap = self->stopped();
        const QStringList names = dictionary ? *dictionary : ShapeDictionary::load();
        // The kind comes from the app given for this take, not from the stream's last `retarget`.
        const std::optional<AppKind> kind =
            options.adapt && app ? std::optional<AppKind>(AppKinds::ofApp(*app)) : std::nullopt;
        const std::vector<Piece> pieces = piecesOf(text, snap.kept, snap.asking, options, kind, names);

        const qsizetype ready = countOf(pieces, Piece::Kind::ready);
        const qsizetype coming = countOf(pieces, Piece::Kind::coming);
        const qsizetype all = static_cast<qsizetype>(pieces.size());
        const QString head = QStringLiteral("stream %1 of %2 chunk%3 ready").arg(ready).arg(all).arg(plural(all));
        // Nothing from the stream fits the final text, so the engine shapes the take as usual and
        // only the log's note is added to its outcome.
        if (ready == 0 && coming == 0) {
            engine->outcome(text, locale, options, app)
                .then(inlineExecutor(), [result, head](const Shape::Outcome& plain) {
                    Shape::Outcome out = plain;
                    out.stream = head + QStringLiteral(", whole take");
                    result.resolve(out);
                });
            return;
        }

        Finishing finishing{text,
                            options,
                            kind,
                            names,
                            engine->name(),
                            self->m_shaper,
                            start,
                            Shape::budget(text),
                            [=](const std::optional<QString>& tail, qint64 ms) {
                                // Builds a note such as "stream 1 of 3 chunks ready, 1 on its way,
                                // 840 ms at the stop"; a tail, if given, goes before the time.
                                QString line = head;
                                if (coming > 0)
                                    line += QStringLiteral(", %1 on its way").arg(coming);
                                if (tail)
                                    line += QStringLiteral(", ") + *tail;
                                return line + QStringLiteral(", %1 ms at the stop").arg(ms);
                            }};
        auto fallback = [finishing] {
            Shape::Outcome out = Shape::timedOut(finishing.start);
            out.stream = finishing.note(std::nullopt, out.ms);
            return out;
        };
        auto work = [finishing, pieces](CancelToken token) {
            Promise<Shape::Outcome> done;
            ShapeWorkers::run([=] {
                // When the token was cancelled, `done` is never resolved, so the take's outcome
                // then has to come from `fallback`.
                if (std::optional<Shape::Outcome> out = finishedPieces(finishing, pieces, token))
                    done.resolve(*out);
            });
            return done.task();
        };
        ShapeClock::within<Shape::Outcome>(fallback, finishing.budget, work)
            .then(inlineExecutor(), [result](const Shape::Outcome& out) { result.resolve(out); });
    });
    return result.task();
}

} // namespace tolva
