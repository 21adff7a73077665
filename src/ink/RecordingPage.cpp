/*
 * Turns a take's folder into a single HTML page, style and script included, and writes it there.
 * render reads session.json and the capture's meta, settles each value from one or the other, gets
 * the transcript and marks as timeline items, and then appends the page from top to bottom. Text
 * from those files goes through esc and file names through inside before they reach the markup.
 * Numbers that can't be shown end the render with nothing before any markup is built, and write
 * then leaves an existing page as it is.
 */
#include "ink/RecordingPage.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Paths.h"
#include "base/Time.h"
#include "ink/Timeline.h"
#include "records/CaptureMeta.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

#include <charconv>
#include <cmath>

namespace tolva::RecordingPage {
namespace {

// Thrown by integer to tell a number out of range from one that is absent or of another type: the
// latter becomes 0 in render, while this ends the render without a page.
struct NoInt {};

// Only real JSON numbers count; a string such as "12" gives nothing and is not parsed.
std::optional<double> num(const QJsonValue& v) { return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt; }

/// An integer as written; a fraction truncated; throws for a number outside the 64-bit range.
std::optional<int64_t> integer(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    // 1919.9 becomes 1919. The limits are -2^63 and 2^63 as doubles: the lower one fits in an
    // int64_t and is let through, the upper one is one past the largest value and is not. Casting
    // a double beyond them would be undefined behaviour.
    const double d = std::trunc(v.toDouble());
    if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        throw NoInt{};
    return static_cast<int64_t>(d);
}

/// The name as it stands when it names an item inside the folder, else nothing: names come from others' files.
std::optional<QString> inside(const Path& dir, const QString& name)
{
    // A missing key arrives here as an empty string, because the callers read names with toString,
    // and counts as no file.
    if (name.isEmpty())
        return std::nullopt;
    const auto file = Files::fileInside(dir, name);
    if (!file || !Files::exists(*file))
        return std::nullopt;
    return name;
}

// The fewest digits that read back as the same double, always with a dot in a locale-free form,
// for the script's parseFloat. Whole numbers get a fraction, so 3 becomes "3.0", while 12.5 and
// 1e+20 stay as they are; the tests for n and i leave nan and inf alone.
QString shortest(double t)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, t);
    QString s = QString::fromLatin1(buffer, end - buffer);
    if (!s.contains(u'.') && !s.contains(u'e') && !s.contains(u'n') && !s.contains(u'i'))
        s += QStringLiteral(".0");
    return s;
}

// The slash is part of the comparison so that a home of /home/a does not shorten /home/ab/x. For
// /home/a/x the cut falls before the slash, which gives ~/x.
QString shortPath(const QString& path)
{
    const QString home = Paths::home();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

// Joins app and window with a dash, but gives one name alone when the other is empty or both are
// the same, so there is no dangling dash or doubled name.
QString place(const QJsonObject& mark)
{
    const QString app = mark.value(QLatin1String("app")).toString();
    const QString window = mark.value(QLatin1String("window")).toString();
    if (app.isEmpty())
        return window;
    if (window.isEmpty() || window == app)
        return app;
    return app + QStringLiteral(" — ") + window;
}

// Goes into the page's style element as it stands. The rules for .row.now apply only while
// pageScript has put that class on the row being played.
const char* styleSheet = R"CSS(
:root{--ground:#1a1a1a;--well:rgba(255,255,255,.04);--control:rgba(255,255,255,.12);--hairline:rgba(255,255,255,.08);--text:#fff;--dimmed:rgba(255,255,255,.55);--caption:rgba(255,255,255,.45)}
*{box-sizing:border-box;margin:0;padding:0}
html,body{background:var(--ground);color:var(--text);font-family:-apple-system,system-ui,"Helvetica Neue",sans-serif;-webkit-font-smoothing:antialiased;font-feature-settings:"cv06"}
button{font:inherit;color:inherit;background:none;border:0;cursor:pointer}
a{color:inherit;text-decoration:none}
img{display:block}
.page{max-width:1060px;margin:0 auto;padding:72px 80px 60px}
h1{font-size:40px;font-weight:600;letter-spacing:-.02em;line-height:44px}
.eyebrow{font-size:13px;font-weight:500;line-height:16px;color:var(--dimmed)}
.chips{display:flex;flex-wrap:wrap;gap:8px;margin-top:18px}
.chip{border-radius:999px;background:var(--control);border:1px solid var(--hairline);padding:5px 14px;font-size:13px;font-weight:500;line-height:16px}
.video{margin-top:40px;border-radius:14px;overflow:hidden;background:#000;border:1px solid var(--hairline)}
.video video{width:100%;height:auto;display:block}
.marks{margin-top:56px}
.tiles{display:flex;flex-wrap:wrap;gap:12px;margin-top:14px}
.tile{width:292px}
.shot{background:var(--well);border:1px solid var(--hairline);border-radius:12px;padding:6px}
.shot img{height:152px;width:100%;object-fit:contain;background:transparent;border-radius:8px}
.tile .meta{margin-top:8px;font-size:12px;font-weight:500;color:var(--caption)}
.tile .meta .t{color:var(--dimmed)}
.take{margin-top:56px}
.row{display:flex;gap:24px;align-items:flex-start;padding:9px 0}
.row.mark{margin-bottom:22px}
.row .t{width:48px;flex-shrink:0;text-align:left;font-size:13px;font-weight:500;line-height:27px;color:var(--caption)}
.row.mark .t,.row.now .t{color:var(--dimmed)}
.row.now .t{color:#fff}
.said{flex:1;font-size:17px;line-height:27px}
.empty{font-size:17px;line-height:27px;color:var(--dimmed)}
.fig{flex:1;min-width:0;display:flex;flex-direction:column;gap:14px}
.still{background:var(--well);border:1px solid var(--hairline);border-radius:14px;padding:8px}
.still img{width:100%;max-height:560px;object-fit:contain;border-radius:8px}
.cap{display:flex;align-items:center;gap:10px;font-size:12px;font-weight:500;color:var(--caption)}
.sep{width:1px;height:11px;background:var(--hairline)}
.ocr{background:var(--well);border:1px solid var(--hairline);border-radius:12px;padding:14px 16px}
.ocr-l{font-size:13px;font-weight:500;color:var(--caption)}
.ocr-t{margin-top:6px;font-size:13px;font-weight:500;line-height:21px;white-space:pre-wrap}
.foot{margin-top:72px;padding-top:24px;border-top:1px solid var(--hairline);display:flex;justify-content:space-between;flex-wrap:wrap;gap:16px;font-size:12px;font-weight:500;color:var(--caption)}
@media (max-width:760px){.page{padding:48px 20px 40px}h1{font-size:30px;line-height:34px}.tile{width:100%}.row{gap:14px}}
)CSS";

const char* pageScript = R"JS(
(function(){
var player=document.getElementById("audio")||document.getElementById("v");
var rows=Array.prototype.slice.call(document.querySelectorAll(".row[data-t]"));
document.querySelectorAll("[data-seek]").forEach(function(el){
el.addEventListener("click",function(){
if(!player)return;
var row=el.closest(".row");
if(!player.paused&&row&&row.classList.contains("now")){player.pause();return;}
var t=parseFloat(el.getAttribute("data-seek"));player.currentTime=isNaN(t)?0:t;player.play();});});
if(player&&rows.length){player.addEventListener("timeupdate",function(){
var now=player.currentTime+0.05,lit=null;
rows.forEach(function(r){if(parseFloat(r.getAttribute("data-t"))<=now)lit=r;});
rows.forEach(function(r){if(r===lit)r.classList.add("now");else r.classList.remove("now");});});}
})();
)JS";

} // namespace

// Rounds to the nearest second, halves away from zero, so 59.5 gives 60. NaN, infinities and
// values beyond the 64-bit range give nothing, which render uses as its test of whether a time can
// be shown.
std::optional<int64_t> seconds(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double r = std::round(value);
    if (r < -9.2233720368547758e18 || r >= 9.2233720368547758e18)
        return std::nullopt;
    return static_cast<int64_t>(r);
}

QString clock(double value)
{
    int64_t s = seconds(value).value_or(0);
    if (s < 1)
        s = 0;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Both kinds of quote are replaced too, since the result is also put inside attribute values. Each
// source character is looked at once, so the ampersand of a replacement is not escaped again.
QString esc(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QString formatDate(const QString& iso)
{
    // Only a whole internet date and time, its zone included, is shown as a date; other programs' files may hold
    // anything else, which is shown as they wrote it rather than guessed at.
    const auto when = Time::parseIso8601(iso);
    if (!when)
        return iso;
    // The C locale keeps month names in English, like the rest of the page, whatever the system's
    // language. The time is shown in the zone of the machine that renders: 23:30Z on 1 May reads
    // as 01:30 on 2 May at UTC+2.
    return QLocale::c().toString(when->toLocalTime(), QStringLiteral("d MMM yyyy, HH:mm"));
}

std::optional<QString> render(const Path& dir)
{
    // A session without a recording object has no page. A missing or unreadable meta file is no
    // obstacle: it counts as an empty object, and its values fall back to their defaults.
    const auto session = Json::readObject(Paths::join(dir, QStringLiteral("session.json")));
    if (!session || !session->value(QLatin1String("recording")).isObject())
        return std::nullopt;
    const QJsonObject meta = Json::readObject(CaptureMeta::path(dir)).value_or(QJsonObject());
    const QJsonObject recording = session->value(QLatin1String("recording")).toObject();
    // The recording's value when it has one, else meta's.
    auto either = [&](const char* key) {
        // Only an absent or null value gives way to meta's. One of the wrong type still wins: a
        // width of "800" as a string ends up as 0, even when meta holds a number.
        const QJsonValue v = recording.value(QLatin1String(key));
        return v.isUndefined() || v.isNull() ? meta.value(QLatin1String(key)) : v;
    };
    // The recording's value when it is of the type read, else meta's.
    auto typed = [&](const char* key, QJsonValue::Type type) {
        // Here a value of the wrong type does give way. What comes from meta is not checked, so
        // the caller still has to convert it, as num and toString do.
        const QJsonValue v = recording.value(QLatin1String(key));
        return v.type() == type ? v : meta.value(QLatin1String(key));
    };
    const QJsonArray marks = session->value(QLatin1String("annotations")).toArray();
    const double duration = num(typed("duration", QJsonValue::Double)).value_or(0);
    const QString status = meta.value(QLatin1String("transcript")).toString();
    int64_t width = 0, height = 0;
    try {
        width = integer(either("width")).value_or(0);
        height = integer(either("height")).value_or(0);
    } catch (const NoInt&) {
        return std::nullopt;
    }
    // A duration of zero or less is not shown, so only a positive one has to fit.
    if (duration > 0 && !seconds(duration))
        return std::nullopt;
    const std::vector<Timeline::Item> items = Timeline::items(dir, status, marks);
    // Checked before any markup is built, because clock would turn an unusable time into 0:00 and
    // the row would show a wrong time.
    for (const auto& item : items)
        if (!seconds(Timeline::timeOf(item)))
            return std::nullopt;

    const QString startedAt = typed("startedAt", QJsonValue::String).toString();
    const QJsonValue metaApp = meta.value(QLatin1String("app")), sessionApp = session->value(QLatin1String("app"));
    // The type decides, not the content: an empty string in meta still wins over the session's
    // name.
    const QString app = metaApp.isString()      ? metaApp.toString()
                        : sessionApp.isString() ? sessionApp.toString()
                                                : QStringLiteral("Tolva");
    const auto video = inside(dir, recording.value(QLatin1String("video")).toString());
    const auto audio = inside(dir, meta.value(QLatin1String("audioFile")).toString());
    const QJsonValue inkFlag = meta.value(CaptureMeta::Key::ink);
    // Without a boolean flag in meta, having marks counts as having ink.
    const bool ink = inkFlag.isBool() ? inkFlag.toBool() : !marks.isEmpty();
    const QString title = esc(formatDate(startedAt));

    QStringList chips;
    auto chip = [&](const QString& text) { chips << QStringLiteral("<span class=\"chip\">%1</span>").arg(text); };
    if (duration > 0)
        chip(clock(duration));
    // Needs both a video file that exists and a known width; otherwise the chip names the voice,
    // and the ink if there is any.
    if (video && width > 0)
        chip(QStringLiteral("Screen %1×%2").arg(width).arg(height));
    else
        chip(ink ? QStringLiteral("Voice and ink") : QStringLiteral("Voice"));
    if (!marks.isEmpty())
        chip(marks.size() == 1 ? QStringLiteral("1 mark") : QStringLiteral("%1 marks").arg(marks.size()));
    // Any other status, an empty one included, adds no chip.
    if (status == QLatin1String("done"))
        chip(QStringLiteral("Transcript"));
    else if (status == QLatin1String("pending"))
        chip(QStringLiteral("Transcribing"));
    else if (status == QLatin1String("failed") || status == QLatin1String("unsupported"))
        chip(QStringLiteral("No transcript"));

    QString page;
    page += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    // Both values go into one arg call, which fills the places in a single pass. With chained
    // calls, a percent sign and digit in the title would be taken for a place of its own.
    page += QStringLiteral("<title>%1</title>\n<style>%2</style>\n</head>\n<body>\n<main class=\"page\">\n")
                .arg(title, QString::fromUtf8(styleSheet));
    page += QStringLiteral("<header class=\"head\"><div><h1>%1</h1><div class=\"chips\">%2</div></div></header>\n")
                .arg(title, chips.join(QString()));
    if (video)
        page += QStringLiteral("<div class=\"video\"><video id=\"v\" src=\"%1\" controls preload=\"metadata\" "
                               "playsinline></video></div>\n")
                    .arg(esc(*video));

    QStringList tiles;
    for (const QJsonValue& v : marks) {
        const QJsonObject mark = v.toObject();
        const auto crop = inside(dir, mark.value(QLatin1String("crop")).toString());
        // A mark whose image is absent gets no tile, but its row further down does not depend on
        // one.
        if (!crop)
            continue;
        // The link leads to the mark's row below, which carries the timeline item's id as its
        // element id, so the two ids have to agree.
        tiles << QStringLiteral("<a class=\"tile\" href=\"#%1\"><div class=\"shot\"><img src=\"%2\" alt=\"\"></div>"
                                "<div class=\"meta\"><span class=\"t\">%3</span> <span>%4</span></div></a>")
                     .arg(esc(mark.value(QLatin1String("id")).toString()), esc(*crop), clock(Timeline::markStart(mark)),
                          esc(place(mark)));
    }
    // Counts tiles, not marks: five marks with only two images on disk get no section.
    if (tiles.size() >= 3)
        page += QStringLiteral("<section class=\"marks\"><div class=\"eyebrow\">Marks</div><div class=\"tiles\">\n%1\n"
                               "</div></section>\n")
                    .arg(tiles.join(u'\n'));

    page += QStringLiteral("<section class=\"take\"><div class=\"rows\">\n");
    if (items.empty()) {
        page += QStringLiteral("<p class=\"empty\">%1</p>\n")
                    .arg(status == QLatin1String("pending")
                             ? QStringLiteral("Still writing the transcript. Reload in a minute.")
                             : QStringLiteral("No transcript."));
    }
    for (const auto& item : items) {
        // The exact time goes to the script and the rounded one to the reader: 83.4 seeks to 83.4
        // and shows 1:23.
        const QString t = shortest(Timeline::timeOf(item));
        const QString button = QStringLiteral("<button type=\"button\" class=\"t\" data-seek=\"%1\">%2</button>")
                                   .arg(t, clock(Timeline::timeOf(item)));
        if (const auto* said = std::get_if<Timeline::Said>(&item)) {
            page += QStringLiteral("<div class=\"row\" data-t=\"%1\">%2<p class=\"said\">%3</p></div>\n")
                        .arg(t, button, esc(said->text));
            continue;
        }
        // std::get throws if the item holds something else, so a further kind of item needs its
        // own branch above. The index counts into the same marks array that was passed to
        // Timeline::items, which is why that array must not be filtered or reordered in between.
        const auto& m = std::get<Timeline::Mark>(item);
        const QJsonObject mark = marks.at(m.index).toObject();
        QString fig;
        // Without its image the row still shows the caption and any text read from the screen.
        if (const auto crop = inside(dir, m.crop))
            fig += QStringLiteral("<div class=\"still\"><img src=\"%1\" alt=\"\"></div>").arg(esc(*crop));
        fig += QStringLiteral("<div class=\"cap\"><span>%1</span><span class=\"sep\"></span><span>%2</span></div>")
                   .arg(esc(m.id), esc(place(mark)));
        const QString text = mark.value(QLatin1String("text")).toString();
        if (!text.isEmpty())
            fig += QStringLiteral("<div class=\"ocr\"><div class=\"ocr-l\">On screen</div><div class=\"ocr-t\">%1</div>"
                                  "</div>")
                       .arg(esc(text));
        page += QStringLiteral("<div class=\"row mark\" id=\"%1\" data-t=\"%2\">%3<div class=\"fig\">%4</div></div>\n")
                    .arg(esc(m.id), t, button, fig);
    }
    page += QStringLiteral("</div></section>\n");
    page += QStringLiteral("<footer class=\"foot\"><span>Made with %1</span><span>%2</span></footer>\n</main>\n")
                .arg(esc(app), esc(shortPath(dir)));
    // The element has no controls of its own, so it stays invisible and is played through the time
    // buttons of the rows.
    if (audio)
        page += QStringLiteral("<audio id=\"audio\" src=\"%1\" preload=\"metadata\"></audio>\n").arg(esc(*audio));
    // The script comes last in the body because it looks up the player and the rows as soon as it
    // runs.
    page += QStringLiteral("<script>%1</script>\n</body>\n</html>\n").arg(QString::fromUtf8(pageScript));
    return page;
}

bool write(const Path& dir)
{
    const auto page = render(dir);
    if (!page)
        return false;
    // UTF-8 matches the charset declared in the page's head. False stands for a failed write as
    // well as for a folder that gives no page.
    return Files::writeAtomically(Paths::join(dir, QLatin1String(filename)), page->toUtf8()).has_value();
}

} // namespace tolva::RecordingPage
