// The thread that owns a connection to the test desktop's X server: its jobs, its events, its calls and its end.
#include "linux/x11/XThread.h"

#include "support/DesktopApp.h"
#include "support/Waiting.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <future>
#include <vector>

#include <gtest/gtest.h>

namespace tolva {
namespace {

using namespace std::chrono_literals;

constexpr auto patient = 10s;

/// Keeps the thread busy in a job until let go, at the latest when it goes out of scope.
class Hold {
public:
    explicit Hold(XThread& thread)
    {
        thread.post([held = m_promise.get_future().share()] { held.wait(); });
    }
    ~Hold() { letGo(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    void letGo()
    {
        if (!std::exchange(m_done, true))
            m_promise.set_value();
    }

private:
    std::promise<void> m_promise;
    bool m_done = false;
};

} // namespace

TEST(XThread, RunsItsJobsInOrderAndHandsItTheEventsOfItsConnection)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    XThread thread(QStringLiteral("test"));
    ASSERT_NE(thread.display(), nullptr);
    Display* display = thread.display();
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom mark = XInternAtom(display, "TEST_MARK", False);
    std::atomic<int> marks{0}; // only the thread adds
    thread.start({[&](XEvent& event) {
                      if (event.type == PropertyNotify && event.xproperty.atom == mark)
                          ++marks;
                  },
                  {}});

    std::vector<int> order; // only the thread touches it before the call's answer
    bool allOnTheThread = true;
    for (int i = 0; i < 100; ++i)
        thread.post([&, i] {
            order.push_back(i);
            allOnTheThread = allOnTheThread && thread.isCurrent();
        });
    const Result<size_t> ran = thread.call(patient, [&] { return order.size(); });
    ASSERT_TRUE(ran) << ran.error().message.toStdString();
    EXPECT_EQ(*ran, 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_TRUE(allOnTheThread);
    EXPECT_FALSE(thread.isCurrent());

    // Another client changes the window: the thread, asleep, wakes for the event.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XChangeProperty(other, window, mark, XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*>("x"), 1);
    XSync(other, False);
    EXPECT_TRUE(test::waitUntil([&] { return marks == 1; }));
    XCloseDisplay(other);
    thread.stop();
    XDestroyWindow(display, window);
}

TEST(XThread, SleepsNoLongerThanItsLoopAsks)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    XThread thread(QStringLiteral("test"));
    ASSERT_NE(thread.display(), nullptr);
    std::atomic<int> asked{0};
    thread.start({{}, [&] {
                      ++asked;
                      return 20;
                  }});
    // Nothing wakes it: only the bound it gave brings it back.
    EXPECT_TRUE(test::waitUntil([&] { return asked >= 5; }));
}

TEST(XThread, ACallGivesTheJobsAnswerAndOnTheThreadItselfRunsInPlace)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    XThread thread(QStringLiteral("test"));
    thread.start({});

    const Result<int> value = thread.call(patient, [] { return 42; });
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 42);
    // A job's own failure is the call's.
    const Result<int> refused =
        thread.call(patient, []() -> Result<int> { return failure(Error::plain(QStringLiteral("refused"))); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, QStringLiteral("refused"));

    // The thread cannot wait for its own work: a call from a job answers at once, not at its time-out.
    const Result<int> nested = thread.call(patient, [&] { return thread.call(patient, [] { return 7; }); });
    ASSERT_TRUE(nested) << nested.error().message.toStdString();
    EXPECT_EQ(*nested, 7);
}

TEST(XThread, ACallNotAnsweredInTimeFailsAndItsJobStillRuns)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    XThread thread(QStringLiteral("test"));
    thread.start({});
    Hold busy(thread);

    auto ran = std::make_shared<std::atomic<bool>>(false);
    const Result<bool> late = thread.call(50ms, [ran] { return ran->exchange(true); });
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, QStringLiteral("the test did not answer"));
    EXPECT_FALSE(*ran);

    busy.letGo();
    EXPECT_TRUE(test::waitUntil([&] { return ran->load(); }));
    EXPECT_TRUE(thread.call(patient, [] { return true; }).has_value()) << "the thread is free again";
}

TEST(XThread, StopRunsWhatWasPostedAndLaterWorkIsRefused)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    XThread thread(QStringLiteral("test"));
    thread.start({});
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i)
        thread.post([&] { ++ran; });
    thread.stop();
    EXPECT_EQ(ran, 20) << "jobs posted before the stop were dropped";

    const Result<int> after = thread.call(patient, [] { return 1; });
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message, QStringLiteral("the test has stopped"));
    thread.post([&] { ++ran; });
    thread.stop();
    EXPECT_EQ(ran, 20);
    // The connection is the owner's now, until the XThread goes.
    ASSERT_NE(thread.display(), nullptr);
    EXPECT_NE(XInternAtom(thread.display(), "TEST_MARK", False), None);
}

TEST(XThread, WithoutADisplayCallsFailAtOnce)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    const QByteArray real = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":4097");
    XThread thread(QStringLiteral("test"));
    qputenv("DISPLAY", real);
    EXPECT_EQ(thread.display(), nullptr);
    thread.start({});
    const Result<int> answer = thread.call(patient, [] { return 1; });
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, QStringLiteral("no display"));
}

} // namespace tolva
