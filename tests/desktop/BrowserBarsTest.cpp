// Takes in the running program into a browser's own bars. The address bar and the find bar are no part of the page
// in front, yet what is said there is said about that page, so the site of the page the window shows goes with
// the words; and the page's field, which keeps its focused state behind the bars, is never taken for them.
#include "support/DesktopApp.h"
#include "support/LogText.h"
#include "support/Person.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QHostAddress>
#include <QRect>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <csignal>
#include <memory>

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;
using test::Person;
using test::TakeLines;

namespace {

/// A web-mail site, whose pages are written for as an email is. Chromium is told that its name is this computer.
const QString mailSite = QStringLiteral("outlook.live.com");

/// The field in the page and the bars are told apart by this line of the paste's decision.
const QString aFieldOutsideThePage = QStringLiteral("dictation: input kind=text role=entry editable=true web=false");
const QString aFieldInThePage = QStringLiteral("dictation: input kind=text role=entry editable=true web=true");

class BrowserBarsDesktop : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_files = std::make_unique<test::TempDir>();
        s_app = std::make_unique<test::DesktopApp>();
        s_app->start();
        s_ready = s_app->waitForLog(QStringLiteral("hold-key: Right Ctrl, hold to capture Right Ctrl"), 1, 30s);
    }

    static void TearDownTestSuite()
    {
        if (s_app) {
            EXPECT_EQ(s_app->stop(SIGTERM), 0);
        }
        s_app.reset();
        s_files.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
        ASSERT_TRUE(s_ready) << s_app->log().toStdString();
    }

    /// Chromium in front, on a page of the mail site served from this computer whose one field fills the window
    /// and names what it holds in the page's title.
    void openMailPage(const QString& profile)
    {
        (void)s_files->write(QStringLiteral("site/index.html"),
                             "<meta charset=utf-8><title>start</title><textarea autofocus "
                             "style=\"position:fixed;inset:0;width:100%;height:100%\" "
                             "oninput=\"document.title='got:'+this.value\"></textarea>");
        QTcpServer free;
        ASSERT_TRUE(free.listen(QHostAddress::LocalHost, 0));
        const QString port = QString::number(free.serverPort());
        free.close();
        m_server = std::make_unique<test::Shown>(QStringLiteral("python3"),
                                                 QStringList{QStringLiteral("-m"), QStringLiteral("http.server"), port,
                                                             QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                                             QStringLiteral("--directory"),
                                                             s_files->file(QStringLiteral("site"))},
                                                 s_files->path(), s_files->file(QStringLiteral("server.log")));
        ASSERT_TRUE(test::waitUntil([&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port.toUShort());
            return socket.waitForConnected(200);
        }));
        m_browser = std::make_unique<test::Shown>(
            QStringLiteral("chromium"),
            QStringList{QStringLiteral("--no-sandbox"), QStringLiteral("--user-data-dir=") + s_files->file(profile),
                        QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                        QStringLiteral("--password-store=basic"), QStringLiteral("--disable-gpu"),
                        QStringLiteral("--window-position=0,0"), QStringLiteral("--window-size=1200,800"),
                        QStringLiteral("--host-resolver-rules=MAP %1 127.0.0.1:%2").arg(mailSite, port),
                        QStringLiteral("http://%1/").arg(mailSite)},
            s_files->path(), s_files->file(QStringLiteral("chromium.log")));
        m_window = test::firstWindow({QStringLiteral("--name"), QStringLiteral("start")});
        ASSERT_FALSE(m_window.isEmpty()) << "the page never showed";
        ASSERT_TRUE(test::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window}));
        ASSERT_TRUE(test::waitForFocus(QStringLiteral("start"), 20s));
    }

    /// Holds the hold key while `sentence` is said, `since` starting at the press; gives the take's place in the
    /// log.
    int talk(const QString& sentence, test::LogSince& since)
    {
        since = test::LogSince();
        const int take = TakeLines::started(s_app->log());
        m_person.pressHoldKey();
        EXPECT_TRUE(since.waitFor(QStringLiteral("dictation: first sample"), 1, 30s)) << since.text().toStdString();
        m_person.say(sentence);
        m_person.releaseHoldKey();
        return take;
    }

    /// How the take at `take` in the log ended, once it has.
    static QStringList endsOf(int take)
    {
        QStringList ends;
        (void)test::waitUntil(
            [&] {
                ends = TakeLines::endsOf(s_app->log(), take);
                return !ends.isEmpty();
            },
            60s);
        return ends;
    }

    /// That the take's field was read as `field`, never as `notField`, and always with a site read.
    static void expectSaid(const test::LogSince& since, const QString& field, const QString& notField)
    {
        EXPECT_GE(since.count(field), 1) << since.text().toStdString();
        EXPECT_EQ(since.count(notField), 0) << since.text().toStdString();
        EXPECT_GE(since.count(QStringLiteral("dictation: web page host=read")), 1) << since.text().toStdString();
        EXPECT_EQ(since.count(QStringLiteral("dictation: web page host=none")), 0) << since.text().toStdString();
    }

    /// Whether the bar with the keyboard focus comes to hold the words of `sentence`, as a person who selects
    /// all there and copies it finds; `held` gets what it held last.
    static bool barHolds(const QString& sentence, QString* held)
    {
        return test::waitUntil(
            [&] {
                held->clear();
                return test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}) &&
                       test::run(QStringLiteral("xclip"),
                                 {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
                                 held, 5s) &&
                       test::soundsLike(test::words(*held), test::words(sentence));
            },
            20s);
    }

    /// What a person would look at when words did not show where they were said: the window with the keyboard
    /// focus, the element and its text as the program reads them now, what the page's server was asked for, the
    /// browser's last lines, and a picture of the screen as `shot`.
    static std::string whatShows(const QString& shot)
    {
        test::screenshot(shot);
        QString element;
        (void)test::run(test::DesktopApp::program(QStringLiteral("tolva-dev")), {QStringLiteral("focus")}, &element,
                        10s);
        const QStringList browser =
            QString::fromUtf8(s_files->read(QStringLiteral("chromium.log"))).trimmed().split(QLatin1Char('\n'));
        // The server also notes the secure connections the browser tries first, in bytes no one can read.
        const QStringList asked = QString::fromUtf8(s_files->read(QStringLiteral("server.log")))
                                      .split(QLatin1Char('\n'))
                                      .filter(QRegularExpression(QStringLiteral("\"(GET|HEAD|POST) ")));
        return QStringLiteral("the keyboard focus: window %1 \"%2\"\nthe program reads there:\n%3\n"
                              "the page's server was asked:\n%4\nthe browser's last lines:\n%5\nthe screen: %6\n")
            .arg(test::focusedWindow(), test::focusedWindowName(), element.trimmed(), asked.join(QLatin1Char('\n')),
                 browser.mid(std::max<qsizetype>(0, browser.size() - 20)).join(QLatin1Char('\n')),
                 Paths::join(test::shotsFolder(), shot + QStringLiteral(".png")))
            .toStdString();
    }

    static inline std::unique_ptr<test::TempDir> s_files;
    static inline std::unique_ptr<test::DesktopApp> s_app;
    static inline bool s_ready = false;
    std::unique_ptr<test::Shown> m_server;
    std::unique_ptr<test::Shown> m_browser;
    QString m_window;
    Person m_person;
};

TEST_F(BrowserBarsDesktop, WordsSaidIntoTheAddressAndFindBarsLandThereWithThePagesSite)
{
    openMailPage(QStringLiteral("bars"));
    if (HasFatalFailure())
        return;
    test::LogSince since;

    // The address bar, before the program has read anything of this browser.
    const QString toTheBar = QStringLiteral("Please call me back tomorrow morning.");
    m_person.key(QStringLiteral("ctrl+l"));
    EXPECT_EQ(endsOf(talk(toTheBar, since)), QStringList{QStringLiteral("pasted")}) << since.text().toStdString();
    expectSaid(since, aFieldOutsideThePage, aFieldInThePage);
    QString held;
    EXPECT_TRUE(barHolds(toTheBar, &held)) << held.toStdString() << "\n"
                                           << whatShows(QStringLiteral("browser-address-bar-missed"));
    test::screenshot(QStringLiteral("browser-address-bar"));

    // The page's own field, once a click has put the keyboard back there.
    const QString toThePage = QStringLiteral("We will meet at the station at noon.");
    const auto frame = test::windowFrame(m_window);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(test::clickAt(frame->center() + QPoint(0, 100)));
    EXPECT_EQ(endsOf(talk(toThePage, since)), QStringList{QStringLiteral("pasted")}) << since.text().toStdString();
    expectSaid(since, aFieldInThePage, aFieldOutsideThePage);
    QString title;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            title = test::windowName(m_window);
            return title.startsWith(QStringLiteral("got:")) &&
                   test::soundsLike(test::words(title.mid(4).section(QStringLiteral(" - "), 0, 0)),
                                    test::words(toThePage));
        },
        20s))
        << title.toStdString() << "\n"
        << since.text().toStdString() << whatShows(QStringLiteral("browser-page-field-missed"));

    // The find bar, over the field that was just dictated into: that field still says it has the focus.
    const QString toFind = QStringLiteral("Please check the budget before Friday.");
    m_person.key(QStringLiteral("ctrl+f"));
    EXPECT_EQ(endsOf(talk(toFind, since)), QStringList{QStringLiteral("pasted")}) << since.text().toStdString();
    expectSaid(since, aFieldOutsideThePage, aFieldInThePage);
    EXPECT_TRUE(barHolds(toFind, &held)) << held.toStdString() << "\n"
                                         << whatShows(QStringLiteral("browser-find-bar-missed"));
    test::screenshot(QStringLiteral("browser-find-bar"));
}

TEST_F(BrowserBarsDesktop, WithATabInFocusTheTakeWaitsThoughThePagesFieldStillSaysItHasTheFocus)
{
    // The tab strip comes after the page in the browser's tree, and the field the page opened with keeps its
    // focused state while a tab has the keyboard: there is nowhere to paste, and the take waits for the person.
    openMailPage(QStringLiteral("tabs"));
    if (HasFatalFailure())
        return;
    m_person.key(QStringLiteral("F6")); // the address bar
    m_person.key(QStringLiteral("F6")); // the tab strip
    test::LogSince since;
    const int paused = talk(QStringLiteral("We will meet at the station at noon."), since);
    ASSERT_TRUE(since.waitFor(QStringLiteral("dictation: pause chooser paste=false"), 1, 60s))
        << since.text().toStdString();
    test::screenshot(QStringLiteral("browser-tab-strip"));
    EXPECT_GE(since.count(QStringLiteral("dictation: input kind=notText role=page tab")), 1)
        << since.text().toStdString();
    m_person.key(QStringLiteral("Escape"));
    EXPECT_EQ(endsOf(paused), QStringList{QStringLiteral("kept")}) << since.text().toStdString();
}

} // namespace
