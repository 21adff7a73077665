// Pastes into real programs on the test desktop and reads back what arrived.

#include "base/Clock.h"
#include "insertion/FieldTarget.h"
#include "insertion/Insert.h"
#include "insertion/TreeWake.h"
#include "linux/atspi/AtspiAccessibility.h"
#include "linux/clipboard/X11Clipboard.h"
#include "linux/permissions/LinuxPermissions.h"
#include "linux/x11/X11Desktop.h"
#include "linux/x11/XThread.h"
#include "linux/xtest/XTestKeystrokes.h"
#include "shaping/AppKind.h"
#include "support/DesktopApp.h"
#include "support/LogText.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>

using namespace tolva;
using namespace std::chrono_literals;

namespace {

/// Runs a command to its end and gives its standard output.
QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start gives the same empty result as one that prints nothing. Callers
    // that depend on the program have to check what they got.
    if (!process.waitForStarted(5000))
        return {};
    if (!input.isNull())
        process.write(input);
    // Programs that read their input to its end, as xclip does, would otherwise wait for more
    // until the time-out.
    process.closeWriteChannel();
    // The result is not looked at: after 10 s what has been printed so far is returned, and
    // QProcess kills a program that still runs when it is destroyed.
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

/// A program on the test desktop, ended with the test.
class Program {
public:
    // Environment and channels take effect only at the start, so start comes last. It returns at
    // once; whether the program really came up is what started() tells.
    Program(const QString& program, const QStringList& arguments)
    {
        // Each run keeps its state apart, so that no editor offers to restore what an earlier test left.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.file(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.file(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.file(QStringLiteral("cache")));
        m_process.setProcessEnvironment(environment);
        // Error messages appear in the test's own output, while standard output is thrown away.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(program, arguments);
    }
    // Asks politely first and kills after 3 s. The last wait collects the process, so that it is
    // gone before its directories are removed.
    ~Program()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    [[nodiscard]] bool started() { return m_process.waitForStarted(10000); }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }

private:
    // Declared before the process and so destroyed after it: the program never loses its home
    // while it runs.
    test::TempDir m_home;
    QProcess m_process;
};

/// Puts data on the clipboard from another program, which keeps owning it until someone else takes it.
void copyWithXclip(const QByteArray& data, const QString& type = QStringLiteral("UTF8_STRING"))
{
    // xclip reads its input, goes to the background as owner of the selection and lets the started
    // process end. That is why waiting for the end below does not wait for the clipboard to change
    // hands.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), type, QStringLiteral("-i")});
    // An assertion in a helper leaves only the helper: the failure is recorded, but the calling
    // test goes on.
    ASSERT_TRUE(xclip.waitForStarted(5000));
    xclip.write(data);
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(10000));
}

// Reads from a process of its own, so the content travels through the X server as it would for any
// app. A type the owner does not offer comes back empty.
QByteArray readClipboard(const QString& type, const QString& selection = QStringLiteral("clipboard"))
{
    return run(QStringLiteral("xclip"),
               {QStringLiteral("-o"), QStringLiteral("-selection"), selection, QStringLiteral("-t"), type});
}

// Works with the real X11, AT-SPI and XTest services instead of fakes. Each sits behind its own
// pointer, so that a test can end one of them early, as the clipboard manager test does.
class PasteDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
        // The layout belongs to the X server and outlives the process, so it is set before each
        // test and put back after it, even when a test stops halfway.
        useLayout(QStringLiteral("us"));
        // Toolkits show their trees to an assistive client that was there before them.
        ASSERT_TRUE(accessibility->available());
    }

    void TearDown() override { useLayout(QStringLiteral("us")); }

    /// A keyboard layout, as the person would choose it; "ru,us" has no Latin letters in its first group.
    static void useLayout(const QString& layout) { run(QStringLiteral("setxkbmap"), {layout}); }

    /// The top-level window of a class (or of what else `by` names: "--name" for its title), once it is shown,
    /// brought to the front.
    uint64_t showWindow(const QString& wmClass, const QString& by = QStringLiteral("--class"))
    {
        QString id;
        const bool shown = test::waitUntil(
            [&] {
                const QList<QByteArray> ids =
                    run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), by, wmClass})
                        .split('\n');
                // When several windows match, the last one listed is taken.
                for (const QByteArray& line : ids)
                    if (!line.trimmed().isEmpty())
                        id = QString::fromLatin1(line.trimmed());
                return !id.isEmpty();
            },
            30s);
        EXPECT_TRUE(shown) << "no window of class " << wmClass.toStdString();
        // Zero stands for no window. The failure is already recorded, so a caller that needs the
        // window has to check the result itself.
        if (!shown)
            return 0;
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        // xdotool waits for the activation, but the snapshot asks our own desktop service, so that
        // one has to agree as well before the test goes on.
        EXPECT_TRUE(test::waitUntil([&] {
            const auto front = desktop->frontWindow();
            return front && front->window == id.toULongLong();
        }));
        return id.toULongLong();
    }

    /// The snapshot once the app in front shows a focused element of `role` (any role when empty).
    std::optional<FieldTarget> targetWithElement(const QString& role = {})
    {
        std::optional<FieldTarget> found;
        QString seen;
        (void)test::waitUntil(
            [&] {
                // A whole new snapshot on each try, because programs show their tree some time
                // after their window.
                auto snapshot = FieldTarget::snapshot(services());
                if (auto* target = std::get_if<FieldTarget>(&snapshot)) {
                    // Kept for the failure message: it tells a missing tree ("none") from a focus
                    // on an element of another role.
                    seen = target->wmClass + u' ' + (target->element ? target->element->role : QStringLiteral("none"));
                    // An empty role accepts any element, but there must be one. Programs without a
                    // tree need anyTarget instead.
                    if (target->element && (role.isEmpty() || target->element->role == role))
                        found = *target;
                } else {
                    seen = rawValue(std::get<PasteRefusal>(snapshot));
                }
                return found.has_value();
            },
            30s);
        if (!found)
            ADD_FAILURE() << "the focus seen last: " << seen.toStdString();
        return found;
    }

    // One look without waiting and without asking for an element, for windows such as xterm that
    // show no tree. A refusal becomes an empty result.
    std::optional<FieldTarget> anyTarget()
    {
        auto snapshot = FieldTarget::snapshot(services());
        if (auto* target = std::get_if<FieldTarget>(&snapshot))
            return *target;
        return std::nullopt;
    }

    /// Decides as at stop, then pastes as at delivery.
    Insert::Delivered paste(const QString& text, const std::optional<FieldTarget>& target)
    {
        // The refusal handed in applies when target is empty: the decision then refuses with it
        // instead of pasting.
        const Insert::Decided decided = insert().decideNow(text, target, PasteRefusal::noTarget, false, true);
        if (!decided.decision.isPaste())
            return {Insert::Outcome::offerCopy, decided.decision.refusal()};
        // Passes on the target that the decision gave back, not the one from the caller.
        return insert().deliverNow(text, decided.target, {});
    }

    // Empty both when the target has no element and when its text cannot be read.
    std::optional<QString> fieldText(const FieldTarget& target)
    {
        return target.element ? accessibility->text(target.element->ref) : std::nullopt;
    }

    // Looks for the text anywhere in the field, because an editor keeps what earlier pastes left.
    // It waits, since the app may insert the words only after the delivery has returned.
    bool fieldShows(const FieldTarget& target, const QString& text)
    {
        return test::waitUntil([&] { return fieldText(target).value_or(QString()).contains(text); }, 10s);
    }

    // Plain pointers into the fixture's members: a set taken before one of them is reset must not
    // be used afterwards.
    InsertionServices services()
    {
        return {desktop.get(), accessibility.get(), clipboard.get(), keystrokes.get(), wake.get()};
    }
    // Built on first use with the default times and then kept, so that all pastes of a test go
    // through the same Insert.
    Insert& insert()
    {
        if (!m_insert)
            m_insert = std::make_unique<Insert>(services());
        return *m_insert;
    }

    /// Chromium showing a page with `body`, served from this machine so that the page has a host.
    void chromium(const test::TempDir& dir, const QString& body)
    {
        dir.write(QStringLiteral("site/index.html"),
                  (QStringLiteral("<meta charset=utf-8><title>start</title>") + body).toUtf8());
        // Port 0 lets the system pick a free port. The probe only finds the number and is closed
        // again so that the Python server can listen there.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const QString port = QString::number(probe.serverPort());
        probe.close();
        m_server = std::make_unique<Program>(
            QStringLiteral("python3"),
            QStringList{QStringLiteral("-m"), QStringLiteral("http.server"), port, QStringLiteral("--bind"),
                        QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), dir.file(QStringLiteral("site"))});
        ASSERT_TRUE(m_server->started());
        // A started process is not yet a listening one. Opened too early, Chromium would show an
        // error page and no field.
        ASSERT_TRUE(test::waitUntil([&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port.toUShort());
            return socket.waitForConnected(200);
        }));
        // A profile of its own keeps the address from being handed to a Chromium that already
        // runs, whose process would not be the one held here.
        m_chromium = std::make_unique<Program>(
            QStringLiteral("chromium"),
            QStringList{QStringLiteral("--no-sandbox"),
                        QStringLiteral("--user-data-dir=") + dir.file(QStringLiteral("profile")),
                        QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                        QStringLiteral("--password-store=basic"), QStringLiteral("--disable-gpu"),
                        QStringLiteral("http://127.0.0.1:%1/").arg(port)});
        ASSERT_TRUE(m_chromium->started());
    }
    // Held by the fixture, because the page and the browser are needed long after the helper has
    // returned. The browser is declared second and so ends before its server.
    std::unique_ptr<Program> m_server;
    std::unique_ptr<Program> m_chromium;

    /// Mousepad on a fresh file, in front, with its text focused.
    std::optional<FieldTarget> openEditor(const test::TempDir& dir)
    {
        // The file does not exist yet, so the editor starts with an empty text.
        m_editor =
            std::make_unique<Program>(QStringLiteral("mousepad"), QStringList{dir.file(QStringLiteral("note.txt"))});
        EXPECT_TRUE(m_editor->started());
        showWindow(QStringLiteral("mousepad"));
        return targetWithElement(QStringLiteral("text"));
    }
    std::unique_ptr<Program> m_editor;

    std::unique_ptr<X11Desktop> desktop = std::make_unique<X11Desktop>();
    std::unique_ptr<AtspiAccessibility> accessibility = std::make_unique<AtspiAccessibility>();
    std::unique_ptr<X11Clipboard> clipboard = std::make_unique<X11Clipboard>();
    std::unique_ptr<XTestKeystrokes> keystrokes = std::make_unique<XTestKeystrokes>();
    // Refers to accessibility and therefore has to be declared after it.
    std::unique_ptr<TreeWake> wake = std::make_unique<TreeWake>(*accessibility, Clock::system());

    // Lets a test end the Insert before it ends the clipboard that the Insert points to.
    void dropInsert() { m_insert.reset(); }

private:
    // Declared last, so it is destroyed first, while the services it points to still exist.
    std::unique_ptr<Insert> m_insert;
};

/// Another program's client of the clipboard: a connection and a window of its own, whose events are handled on
/// a thread of its own once it starts. One that never starts answers nothing.
class ClipboardClient {
    XThread m_thread{QStringLiteral("test-owner")}; // first: what follows is made on its connection

public:
    // Members are set in the order of their declaration: the thread, then its display, then the
    // window, then the atoms, which intern asks for on that display.
    ClipboardClient()
        : display(m_thread.display()),
          window(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)),
          clipboard(intern("CLIPBOARD")), utf8(intern("UTF8_STRING")), targets(intern("TARGETS"))
    {
    }
    // The thread stops first, so that no handler works with the window while it goes away.
    ~ClipboardClient()
    {
        m_thread.stop();
        XDestroyWindow(display, window);
    }
    // A copy would destroy the same window a second time.
    ClipboardClient(const ClipboardClient&) = delete;
    ClipboardClient& operator=(const ClipboardClient&) = delete;

    /// Hands each event to `handle` on the client's thread from now on.
    void start(std::function<void(XEvent&)> handle) { m_thread.start({std::move(handle), {}}); }
    // False creates an atom that does not exist yet, so a new name gives a usable atom and not
    // None.
    [[nodiscard]] Atom intern(const char* name) const { return XInternAtom(display, name, False); }

    /// Answers `request` with what `write` put into the requestor's property; when `write` gives false, with none.
    void answer(const XSelectionRequestEvent& request, const std::function<bool()>& write) const
    {
        // The reply repeats the request's selection, target and time, so that the requestor can
        // match it to what it asked for.
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.send_event = True;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        // write runs here, before the event is sent: the requestor reads the property as soon as
        // it is told. None is how a refusal is said.
        reply.property = write() ? request.property : None;
        reply.time = request.time;
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    }
    void writeAtoms(const XSelectionRequestEvent& request, const std::vector<Atom>& atoms) const
    {
        // Xlib takes data of format 32 as an array of long, also where long has 64 bits. The count
        // is that of items: two atoms are passed as 2, not as their size in bytes.
        const std::vector<long> items(atoms.begin(), atoms.end());
        XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(items.data()), int(items.size()));
    }
    void writeText(const XSelectionRequestEvent& request, const QByteArray& text) const
    {
        // With format 8 the count is in bytes, so the size of the UTF-8 text is used as it is.
        XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.constData()), int(text.size()));
    }

    Display* const display;
    const Window window;
    const Atom clipboard, utf8, targets;
};

/// A clipboard manager of the kind that takes over every new clipboard content at once, so that it survives its
/// writer: it copies the text and becomes the owner itself.
class EagerManager {
public:
    EagerManager()
    {
        int error = 0;
        // Events of the extension are numbered from a base that the server gives. It has to be
        // known before the thread starts, since handle compares against it.
        XFixesQueryExtension(m_client.display, &m_fixesEvent, &error);
        XFixesSelectSelectionInput(m_client.display, m_client.window, m_client.clipboard,
                                   XFixesSetSelectionOwnerNotifyMask);
        // Makes the server take in the selection request before the constructor returns, so that a
        // copy made right after it is not missed.
        XSync(m_client.display, False);
        m_client.start([this](XEvent& event) { handle(event); });
    }
    [[nodiscard]] int takeovers() const { return m_takeovers; }

private:
    // Three events make the circle: a new owner leads to a request for its text, the arrived text
    // leads to taking the clipboard over, and from then on requests are answered from m_text.
    void handle(const XEvent& event)
    {
        Display* display = m_client.display;
        if (event.type == m_fixesEvent + XFixesSelectionNotify) {
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            // Taking over raises the same event again. Without the check for its own window the
            // manager would ask itself for the text after each takeover and never stop. None means
            // that there is no owner to ask.
            if (notify.owner != m_client.window && notify.owner != None)
                XConvertSelection(display, m_client.clipboard, m_client.utf8, m_property, m_client.window, CurrentTime);
        } else if (event.type == SelectionNotify && event.xselection.property != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // True deletes the property once it is read, so the next conversion starts with none.
            // The length counts units of four bytes, so 1 << 20 allows 4 MiB.
            XGetWindowProperty(display, m_client.window, m_property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                               &count, &after, &data);
            if (data) {
                m_text = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
                XFree(data);
                // Taken only once the text is stored, so that the first request finds something to
                // hand out.
                XSetSelectionOwner(display, m_client.clipboard, m_client.window, CurrentTime);
                ++m_takeovers;
            }
        } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            // Only the list of targets and the text are offered; any other target is refused.
            // Formats beyond text are therefore lost when this manager takes over.
            m_client.answer(request, [&] {
                if (request.target == m_client.targets)
                    m_client.writeAtoms(request, {m_client.targets, m_client.utf8});
                else if (request.target == m_client.utf8)
                    m_client.writeText(request, m_text);
                else
                    return false;
                return true;
            });
        }
    }

    int m_fixesEvent = 0;
    QByteArray m_text;
    // Counted on the client's thread and read on the test's.
    std::atomic<int> m_takeovers{0};
    ClipboardClient m_client; // after what its thread uses, so that the thread ends first
    // Made through m_client and therefore declared after it.
    const Atom m_property = m_client.intern("EAGER");
};

/// An owner of the clipboard that never finishes one of its formats: asked for "application/x-endless", it answers
/// in steps and keeps sending more, step after step. Its words and a format it refuses come as any owner's.
class EndlessOwner {
public:
    EndlessOwner()
    {
        XSetSelectionOwner(m_client.display, m_client.clipboard, m_client.window, CurrentTime);
        // Once this returns the server knows the new owner, so a snapshot taken on another
        // connection cannot still meet the previous one.
        XSync(m_client.display, False);
        m_client.start([this](XEvent& event) { handle(event); });
    }
    [[nodiscard]] int steps() const { return m_steps; }

private:
    void handle(const XEvent& event)
    {
        Display* display = m_client.display;
        // The requestor deletes the property when it has taken a piece, and that is the sign to
        // write the next. A piece of length zero would end the transfer, and none is ever sent.
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete &&
            event.xproperty.window == m_requestor && event.xproperty.atom == m_property) {
            XChangeProperty(display, m_requestor, m_property, m_endless, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(m_piece.constData()), int(m_piece.size()));
            ++m_steps;
        } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            m_client.answer(request, [&] {
                if (request.target == m_client.targets) {
                    // The refused format is listed like the others, but a request for it reaches
                    // the last branch and is answered with None.
                    m_client.writeAtoms(request, {m_client.targets, m_client.utf8, m_endless, m_refused});
                } else if (request.target == m_client.utf8) {
                    m_client.writeText(request, "the owner's words");
                } else if (request.target == m_endless) {
                    // Kept for the later steps, which come as property events and no longer carry
                    // the request.
                    m_requestor = request.requestor;
                    m_property = request.property;
                    // Asked for before the first write, because the requestor may delete the
                    // property right after the reply and that event starts the steps.
                    XSelectInput(display, m_requestor, PropertyChangeMask);
                    // Announces 1 GiB. With pieces of 64 KiB that would be 16384 steps, far more
                    // than a snapshot should wait for.
                    const long size = 1L << 30;
                    XChangeProperty(display, request.requestor, request.property, m_incr, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&size), 1);
                } else {
                    return false;
                }
                return true;
            });
        }
    }

    const QByteArray m_piece = QByteArray(64 * 1024, 'x');
    Window m_requestor = None;
    Atom m_property = None;
    // Raised on the client's thread while the test reads it.
    std::atomic<int> m_steps{0};
    ClipboardClient m_client; // after what its thread uses, so that the thread ends first
    const Atom m_endless = m_client.intern("application/x-endless"),
               m_refused = m_client.intern("application/x-refused"), m_incr = m_client.intern("INCR");
};

/// Asks the clipboard's owner for UTF8_STRING and image/png in one MULTIPLE request, as some programs paste: the
/// text it gave, and whether it said it has no image.
std::pair<QByteArray, bool> fetchMultiple()
{
    // Read here, on the test's thread: the client is never started.
    const ClipboardClient client;
    Display* display = client.display;
    const Window window = client.window;
    const Atom multiple = client.intern("MULTIPLE"), list = client.intern("TEST_LIST"),
               text = client.intern("TEST_TEXT"), image = client.intern("TEST_IMAGE");
    // Two pairs of a target and the property its data should go to: the text into TEST_TEXT and
    // the image into TEST_IMAGE.
    const long pairs[] = {long(client.utf8), long(text), long(client.intern("image/png")), long(image)};
    // The list has to be on the window before the request goes out, because the owner reads from
    // it what is wanted.
    XChangeProperty(display, window, list, client.intern("ATOM_PAIR"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs), 4);
    XConvertSelection(display, client.clipboard, multiple, list, window, CurrentTime);
    XFlush(display);
    std::pair<QByteArray, bool> out{{}, false};
    const bool answered = test::waitUntil([&] {
        // XNextEvent would block on an empty queue, and the time-out of waitUntil would never be
        // looked at.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // A refusal of the whole request carries None as its property, so it is passed over
            // here and ends as "no answer".
            if (event.type != SelectionNotify || event.xselection.property != list)
                continue;
            // Gives bytes for data of format 8 and a list of numbers for format 32; the other half
            // of the pair stays empty. A missing property leaves both empty.
            const auto read = [&](Atom property) {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, &type, &format,
                                   &count, &after, &data);
                std::vector<long> items;
                QByteArray bytes;
                if (data && format == 32)
                    items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
                else if (data)
                    bytes = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
                if (data)
                    XFree(data);
                return std::pair{bytes, items};
            };
            out.first = read(text).first;
            const auto answer = read(list).second;
            // The owner marks what it cannot give in the list itself: the fourth entry, the
            // image's property, has turned from TEST_IMAGE into None.
            out.second = answer.size() == 4 && answer[3] == long(None);
            return true;
        }
        return false;
    });
    EXPECT_TRUE(answered) << "no answer to MULTIPLE";
    return out;
}

// Holds accented letters, Chinese characters, an emoji and a second one joined from two, so that a
// text cut between code units or changed to a smaller character set does not compare equal.
const QString unicodeText = QStringLiteral("Grüße, naïve café — 東京 🎉👩‍💻");

} // namespace

TEST_F(PasteDesktop, GtkEditorGetsUnicodeAndTheEarlierClipboardComesBack)
{
    test::TempDir dir;
    const auto target = openEditor(dir);
    ASSERT_TRUE(target) << "Mousepad shows no focused text";
    // Copied once the editor is open and right before the paste, so that this is what the paste
    // finds and saves.
    copyWithXclip("what I copied before");

    const Insert::Delivered delivered = paste(unicodeText, target);
    EXPECT_EQ(delivered.outcome, Insert::Outcome::sent) << delivered.reason().toStdString();
    EXPECT_TRUE(fieldShows(*target, unicodeText)) << fieldText(*target).value_or(QString()).toStdString();
    // Read without waiting: the old contents are put back before the delivery returns.
    EXPECT_EQ(readClipboard(QStringLiteral("UTF8_STRING")), QByteArray("what I copied before"));
}

TEST_F(PasteDesktop, PastesOnGermanDvorakAndRussianLayouts)
{
    test::TempDir dir;
    const auto target = openEditor(dir);
    ASSERT_TRUE(target);
    for (const QStringList& layout :
         {QStringList{QStringLiteral("de")},
          QStringList{QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("dvorak")},
          QStringList{QStringLiteral("ru,us")}}) {
        // Called directly because a variant needs arguments of its own, while useLayout passes a
        // single one. TearDown goes back to "us".
        run(QStringLiteral("setxkbmap"), layout);
        // Each round pastes its own word, such as "[us -variant dvorak]", so that a word left by
        // an earlier round cannot satisfy the check.
        const QString word = QStringLiteral("[%1]").arg(layout.join(u' '));
        const Insert::Delivered delivered = paste(word, target);
        EXPECT_EQ(delivered.outcome, Insert::Outcome::sent) << word.toStdString();
        EXPECT_TRUE(fieldShows(*target, word))
            << word.toStdString() << " gave " << fieldText(*target).value_or(QString()).toStdString();
    }
}

TEST_F(PasteDesktop, QtEditorGetsThePasteOnARussianLayout)
{
    useLayout(QStringLiteral("ru,us"));
    // Qt shows its tree only to assistive clients it saw when it started, so what arrived is read from the file
    // the editor saves.
    test::TempDir dir;
    const QString file = dir.write(QStringLiteral("note.txt"), "");
    Program featherpad(QStringLiteral("featherpad"), {file});
    ASSERT_TRUE(featherpad.started());
    showWindow(QStringLiteral("featherpad"));
    // No element is asked for, since none is expected from this editor.
    const auto target = anyTarget();
    ASSERT_TRUE(target);
    const Insert::Delivered delivered = paste(unicodeText, target);
    EXPECT_EQ(delivered.outcome, Insert::Outcome::sent) << delivered.reason().toStdString();
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+s")});
    EXPECT_TRUE(test::waitUntil([&] {
        // Trimmed because an editor may end the file with a line break of its own.
        return QString::fromUtf8(dir.read(QStringLiteral("note.txt"))).trimmed() == unicodeText;
    })) << dir.read(QStringLiteral("note.txt")).toStdString();
}

TEST_F(PasteDesktop, ChromiumTextareaGetsThePasteOnARussianLayout)
{
    useLayout(QStringLiteral("ru,us"));
    test::TempDir dir;
    // The page copies what it received into its title. That gives a second proof, read from the
    // window's name, that does not depend on the accessibility tree.
    chromium(dir, QStringLiteral("<textarea autofocus oninput=\"document.title='got:'+this.value\"></textarea>"));
    const uint64_t window = showWindow(QStringLiteral("chromium"));
    const auto target = targetWithElement(QStringLiteral("entry"));
    ASSERT_TRUE(target) << "Chromium shows no focused entry";
    EXPECT_TRUE(target->element->insideWebDocument);
    ASSERT_TRUE(target->app);
    // The host comes without the port, which differs from run to run.
    EXPECT_EQ(target->app->host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(AppKinds::ofApp(*target->app), AppKind::document);
    EXPECT_EQ(FieldTarget::frontApp(services()), target->app);
    const Insert::Delivered delivered = paste(unicodeText, target);
    EXPECT_EQ(delivered.outcome, Insert::Outcome::sent) << delivered.reason().toStdString();
    EXPECT_TRUE(fieldShows(*target, unicodeText)) << fieldText(*target).value_or(QString()).toStdString();
    EXPECT_TRUE(test::waitUntil([&] {
        return QString::fromUtf8(
                   run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(window)}))
            .contains(QStringLiteral("got:") + unicodeText);
    }));
}

TEST_F(PasteDesktop, NothingIsPastedIntoAPasswordField)
{
    test::TempDir dir;
    // Any input at all would change the title, so its absence below shows that nothing arrived,
    // without reading the field.
    chromium(dir, QStringLiteral("<input type=password autofocus oninput=\"document.title='typed'\">"));
    const uint64_t window = showWindow(QStringLiteral("chromium"));
    const auto target = targetWithElement(QStringLiteral("password text"));
    ASSERT_TRUE(target) << "Chromium shows no focused password field";
    EXPECT_TRUE(target->isSecure);
    copyWithXclip("before");
    // Calls the delivery directly and not through paste(), whose decision would refuse first. This
    // way the delivery's own guard is tested.
    const Insert::Delivered delivered = insert().deliverNow(QStringLiteral("secret words"), target, {});
    EXPECT_EQ(delivered.outcome, Insert::Outcome::offerCopy);
    EXPECT_EQ(delivered.reason(), QStringLiteral("secure"));
    EXPECT_EQ(readClipboard(QStringLiteral("UTF8_STRING")), QByteArray("before"));
    EXPECT_FALSE(
        QString::fromUtf8(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(window)}))
            .contains(QStringLiteral("typed")));
}

TEST_F(PasteDesktop, NothingIsPastedIntoAPasswordPromptWithoutAnAccessibilityTree)
{
    test::TempDir dir;
    const QString file = dir.file(QStringLiteral("typed.out"));
    // A terminal that asks for a passphrase, as pinentry-curses would: it shows no accessibility tree at all.
    Program prompt(QStringLiteral("xterm"),
                   {QStringLiteral("-class"), QStringLiteral("Pinentry"), QStringLiteral("-e"), QStringLiteral("sh"),
                    QStringLiteral("-c"), QStringLiteral("read line; printf %s \"$line\" > '%1'").arg(file)});
    ASSERT_TRUE(prompt.started());
    (void)showWindow(QStringLiteral("Pinentry"));
    const auto target = anyTarget();
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->element.has_value());
    // Without an element the role cannot tell. The window's class, set to Pinentry on the command
    // line above, is what differs from the plain xterm that gets its paste in the next test.
    EXPECT_TRUE(target->isSecure);
    copyWithXclip("before");
    const Insert::Delivered delivered = insert().deliverNow(QStringLiteral("secret words"), target, {});
    EXPECT_EQ(delivered.outcome, Insert::Outcome::offerCopy);
    EXPECT_EQ(delivered.reason(), QStringLiteral("secure"));
    EXPECT_EQ(readClipboard(QStringLiteral("UTF8_STRING")), QByteArray("before"));
    // The line is ended by hand: what the prompt read is empty, not the words.
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(file); }));
    EXPECT_TRUE(QFile(file).size() == 0);
}

TEST_F(PasteDesktop, ATerminalGetsShapedLinesAsOneLineWithoutControls)
{
    test::TempDir dir;
    const QString file = dir.file(QStringLiteral("line.out"));
    Program terminal(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                               QStringLiteral("read line; printf %s \"$line\" > '%1'").arg(file)});
    ASSERT_TRUE(terminal.started());
    (void)showWindow(QStringLiteral("xterm"));
    const auto target = anyTarget();
    ASSERT_TRUE(target);
    // A line break would end the line the shell reads, and run it; an escape would act on the terminal.
    const Insert::Delivered delivered = paste(QStringLiteral("list the files\nrm -rf \x1b[2Jnothing"), target);
    EXPECT_EQ(delivered.outcome, Insert::Outcome::sent) << delivered.reason().toStdString();
    // The line is ended only here. A break inside the pasted text would have ended it earlier, and
    // the file would hold just "list the files".
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(test::waitUntil([&] {
        QFile out(file);
        // The line break has become one space and the escape character is gone, which leaves "[2J"
        // as harmless letters.
        return out.open(QIODevice::ReadOnly) && out.readAll() == "list the files rm -rf [2Jnothing";
    })) << QFile(file).size();
}

TEST_F(PasteDesktop, TheFocusIsFollowedFromFieldToFieldInTheSameApp)
{
    test::TempDir dir;
    chromium(dir, QStringLiteral("<input autofocus><input type=password>"));
    (void)showWindow(QStringLiteral("chromium"));
    const auto target = targetWithElement(QStringLiteral("entry"));
    ASSERT_TRUE(target) << "Chromium shows no focused entry";
    EXPECT_FALSE(FieldTarget::probe(services()).isSecure);
    // The field that had the focus is not taken for the one that has it now.
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab")});
    // The tree follows the key press a little later, so the probe is repeated until it sees the
    // second field.
    EXPECT_TRUE(test::waitUntil([&] { return FieldTarget::probe(services()).isSecure; }));
    // The target still names the first, ordinary field of the same window. The refusal comes from
    // looking at the focus again at delivery.
    EXPECT_EQ(insert().deliverNow(QStringLiteral("secret words"), target, {}).reason(), QStringLiteral("secure"));
}

TEST_F(PasteDesktop, TerminalsGetThePasteWithTheirOwnChordOnARussianLayout)
{
    useLayout(QStringLiteral("ru,us"));
    test::TempDir dir;
    for (const QString& name : {QStringLiteral("xfce4-terminal"), QStringLiteral("xterm")}) {
        // A file for each terminal, so that the second cannot pass on what the first one wrote.
        const QString file = dir.file(name + QStringLiteral(".out"));
        const QString line = QStringLiteral("read line; printf %s \"$line\" > '%1'").arg(file);
        // Without --disable-server the program may hand its window to an instance that already
        // runs, and ending this process would not close it.
        const QStringList arguments =
            name == u"xterm" ? QStringList{QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), line}
                             : QStringList{QStringLiteral("--disable-server"), QStringLiteral("-x"),
                                           QStringLiteral("sh"), QStringLiteral("-c"), line};
        // Ends with each round, so the first terminal is gone before the second one is looked for.
        Program terminal(name, arguments);
        ASSERT_TRUE(terminal.started()) << name.toStdString();
        showWindow(name);
        // xterm shows no accessibility tree at all; VTE's terminal shows up once it has drawn.
        const auto target = name == u"xterm" ? anyTarget() : targetWithElement(QStringLiteral("terminal"));
        ASSERT_TRUE(target) << name.toStdString();
        const QString text = QStringLiteral("echo from %1 Grüße 🎉").arg(name);
        const Insert::Delivered delivered = paste(text, target);
        EXPECT_EQ(delivered.outcome, Insert::Outcome::sent) << name.toStdString() << delivered.reason().toStdString();
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        EXPECT_TRUE(test::waitUntil([&] {
            QFile out(file);
            return out.open(QIODevice::ReadOnly) && QString::fromUtf8(out.readAll()) == text;
        })) << name.toStdString();
    }
}

TEST_F(PasteDesktop, AnImageAndALargeContentComeBackWithAllTheirFormats)
{
    test::TempDir dir;
    const auto target = openEditor(dir);
    ASSERT_TRUE(target);

    QByteArray image = run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x48"),
                                                       QStringLiteral("gradient:red-blue"), QStringLiteral("png:-")});
    // Stops here when the image could not be made, because empty data would compare equal to an
    // empty clipboard further down.
    ASSERT_FALSE(image.isEmpty());
    // Several megabytes travel in INCR steps both ways.
    QByteArray large(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // Random bytes include zeros and sequences that are not valid text, so content treated as a
    // string somewhere on the way would come back changed. The length, 3145745, is odd and so
    // never fills a whole number of even-sized pieces.
    for (char& byte : large)
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));

    for (const auto& [type, data] : {std::pair{QStringLiteral("image/png"), image},
                                     std::pair{QStringLiteral("application/octet-stream"), large}}) {
        copyWithXclip(data, type);
        const Insert::Delivered delivered = paste(QStringLiteral("words"), target);
        EXPECT_EQ(delivered.outcome, Insert::Outcome::sent) << delivered.reason().toStdString();
        // The type has to be listed as well as readable, since programs choose from this list what
        // they ask for.
        EXPECT_TRUE(QString::fromUtf8(readClipboard(QStringLiteral("TARGETS"))).contains(type));
        EXPECT_EQ(readClipboard(type), data) << type.toStdString();
    }
    // One "words" from each of the two rounds, with nothing between them.
    EXPECT_TRUE(fieldShows(*target, QStringLiteral("wordswords")));
}

TEST_F(PasteDesktop, WithAClipboardManagerTheEarlierClipboardOutlivesUs)
{
    Program manager(QStringLiteral("xfce4-clipman"), {});
    ASSERT_TRUE(manager.started());
    // The manager counts as ready once its window can be found or the clipboard answers a question
    // for its formats.
    ASSERT_TRUE(test::waitUntil([] {
        return !run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("xfce4-clipman")})
                    .isEmpty() ||
               !readClipboard(QStringLiteral("TARGETS"), QStringLiteral("clipboard")).isNull();
    }));
    test::TempDir dir;
    const auto target = openEditor(dir);
    ASSERT_TRUE(target);
    copyWithXclip("kept by the manager");
    // The manager may take the text over in the meantime, so the test waits until a reader gets it
    // before the paste saves it.
    ASSERT_TRUE(test::waitUntil([] { return readClipboard(QStringLiteral("UTF8_STRING")) == "kept by the manager"; }));

    const Insert::Delivered delivered = paste(QStringLiteral("pasted meanwhile"), target);
    EXPECT_EQ(delivered.outcome, Insert::Outcome::sent);
    EXPECT_TRUE(fieldShows(*target, QStringLiteral("pasted meanwhile")));
    // The manager took over our own text: that was no copy by the person, so the earlier contents came back.
    EXPECT_EQ(readClipboard(QStringLiteral("UTF8_STRING")), QByteArray("kept by the manager"));
    // Tolva quits: what it held goes to the manager.
    dropInsert();
    // The Insert goes first, because it holds a plain pointer to this clipboard.
    clipboard.reset();
    // With our clipboard gone, the text can come only from another owner.
    EXPECT_TRUE(test::waitUntil([] { return readClipboard(QStringLiteral("UTF8_STRING")) == "kept by the manager"; }));
}

TEST_F(PasteDesktop, AManagerThatTakesOverOurTextIsNoCopyByThePerson)
{
    test::TempDir dir;
    const auto target = openEditor(dir);
    ASSERT_TRUE(target);
    EagerManager manager;
    copyWithXclip("copied before");
    // Exactly one takeover, for the copy just made. It is the base for the count below, and it
    // makes sure that the paste saves the manager's content and not xclip's.
    ASSERT_TRUE(test::waitUntil([&] { return manager.takeovers() == 1; }));

    const Insert::Delivered delivered = paste(QStringLiteral("through the manager"), target);
    EXPECT_EQ(delivered.outcome, Insert::Outcome::sent);
    EXPECT_TRUE(fieldShows(*target, QStringLiteral("through the manager")));
    EXPECT_GE(manager.takeovers(), 2); // it took our text over too
    // The manager takes over the restored text too, so a reader may come in the middle of a change
    // of owner. The read is therefore repeated.
    EXPECT_TRUE(test::waitUntil([] { return readClipboard(QStringLiteral("UTF8_STRING")) == "copied before"; }))
        << readClipboard(QStringLiteral("UTF8_STRING")).toStdString();
}

TEST_F(PasteDesktop, AnOwnerThatNeverFinishesAFormatCostsOnlyItsBound)
{
    EndlessOwner owner;
    const double start = monotonicSeconds();
    // Asks the clipboard service directly, so that the bound measured is that of the snapshot
    // alone and not of a whole paste.
    const auto saved = clipboard->snapshot(Selection::clipboard);
    // One format that never ends does not spoil the whole snapshot: it succeeds and leaves that
    // format out.
    ASSERT_TRUE(saved) << saved.error().message.toStdString();
    // The steps are cut off after a few seconds, far sooner than the caller would give up on the clipboard.
    EXPECT_LT(monotonicSeconds() - start, 10.0);
    // More than one step shows that the transfer had really begun and was cut off, not refused at
    // the start.
    EXPECT_GT(owner.steps(), 1);
    EXPECT_EQ(saved->data(QStringLiteral("UTF8_STRING")), QByteArray("the owner's words"));
    EXPECT_TRUE(saved->data(QStringLiteral("application/x-endless")).isEmpty());
    // What could not be kept is named, with why.
    const QString log = test::logText();
    EXPECT_TRUE(log.contains(QStringLiteral("dictation: clipboard formats not saved: application/x-endless (")) &&
                log.contains(QStringLiteral("application/x-refused (refused)")))
        << log.toStdString();
    // The clipboard's thread is free again for the next caller.
    EXPECT_TRUE(clipboard->snapshot(Selection::clipboard).has_value());
}

TEST_F(PasteDesktop, WhatWeHoldIsGivenInOneMultipleRequest)
{
    ASSERT_TRUE(clipboard->setText(Selection::clipboard, QStringLiteral("many at once")));
    // Runs on the test's own thread and connection while the clipboard service answers from its
    // thread, so waiting here does not hold up the answer.
    const auto [text, noImage] = fetchMultiple();
    EXPECT_EQ(text, QByteArray("many at once"));
    EXPECT_TRUE(noImage) << "a target we do not hold is marked None in the answer";
}

TEST_F(PasteDesktop, AHungTargetCostsOnlyItsTimeOuts)
{
    test::TempDir dir;
    const auto target = openEditor(dir);
    ASSERT_TRUE(target);
    // A stopped process keeps its window in front and answers nothing, neither to accessibility
    // questions nor to the chord.
    ASSERT_EQ(::kill(static_cast<pid_t>(m_editor->pid()), SIGSTOP), 0);

    double start = monotonicSeconds();
    const auto snapshot = FieldTarget::snapshot(services());
    // The first question to the stopped editor ends at its quarter-second time-out, and no other is asked of it;
    // the bus's own time-out would take 25 s.
    EXPECT_LT(monotonicSeconds() - start, 1.5);
    // The window is known from the X server, which still answers, so there is a target. Only the
    // element, which the editor itself would have to describe, is missing.
    ASSERT_TRUE(std::holds_alternative<FieldTarget>(snapshot));
    EXPECT_FALSE(std::get<FieldTarget>(snapshot).element.has_value());

    start = monotonicSeconds();
    // The stopped editor never fetches the words within the wait: they did not land, and are not called pasted.
    const Insert::Delivered delivered = insert().deliverNow(QStringLiteral("while it hangs"), target, {});
    EXPECT_EQ(delivered.outcome, Insert::Outcome::offerCopy);
    EXPECT_EQ(delivered.reason(), QStringLiteral("paste-not-fetched"));
    EXPECT_LT(monotonicSeconds() - start, 12.0);
    ::kill(static_cast<pid_t>(m_editor->pid()), SIGCONT);
}

TEST_F(PasteDesktop, AHungClipboardOwnerCostsOnlyItsTimeOut)
{
    test::TempDir dir;
    const auto target = openEditor(dir);
    ASSERT_TRUE(target);

    // An owner that takes the clipboard and then never answers a request: its client never starts.
    const ClipboardClient hung;
    ASSERT_NE(hung.display, nullptr);
    // The requests to this owner arrive but are never read, since no thread handles the client's
    // events.
    XSetSelectionOwner(hung.display, hung.clipboard, hung.window, CurrentTime);
    XSync(hung.display, False);

    const double start = monotonicSeconds();
    const Insert::Delivered delivered = insert().deliverNow(QStringLiteral("not now"), target, {});
    const double took = monotonicSeconds() - start;
    EXPECT_EQ(delivered.outcome, Insert::Outcome::offerCopy);
    EXPECT_EQ(delivered.reason(), QStringLiteral("pasteboard-unsnapshotable"));
    // Half a second for the owner's answer, and what a loaded machine adds; never the 15 s of a call's own bound.
    EXPECT_LT(took, 5.0);
    // A clipboard that cannot be saved stops the paste before anything is written, so the field
    // stays as it was.
    EXPECT_FALSE(fieldText(*target).value_or(QString()).contains(QStringLiteral("not now")));
}

TEST_F(PasteDesktop, WithEveryWindowMinimisedNothingIsInFront)
{
    test::TempDir dir;
    const auto target = openEditor(dir);
    ASSERT_TRUE(target);
    copyWithXclip("mine");
    run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(target->window)});
    // Minimising takes a moment, and until it is done the snapshot would still find the editor.
    ASSERT_TRUE(test::waitUntil([&] { return !desktop->frontWindow(); }, 20s)) << "the editor stayed in front";

    const auto snapshot = FieldTarget::snapshot(services());
    ASSERT_TRUE(std::holds_alternative<PasteRefusal>(snapshot));
    EXPECT_EQ(rawValue(std::get<PasteRefusal>(snapshot)), QStringLiteral("no-frontmost"));
    // The target was read while the editor was in front. Delivering to it now must be refused,
    // although the editor still runs.
    const Insert::Delivered delivered = insert().deliverNow(QStringLiteral("into nothing"), target, {});
    EXPECT_EQ(delivered.outcome, Insert::Outcome::offerCopy);
    EXPECT_EQ(delivered.reason(), QStringLiteral("focus-app-changed"));
    // The refusal comes before the clipboard is touched, so the copied text is still there.
    EXPECT_EQ(readClipboard(QStringLiteral("UTF8_STRING")), "mine");
}

TEST_F(PasteDesktop, AChordThatNothingPastesIsNotReportedAsPasted)
{
    // A window that takes every key and pastes nothing, with no accessibility tree to say so beforehand.
    // It says neither its class nor its process, as old programs do.
    Program xev(QStringLiteral("xev"), {});
    ASSERT_TRUE(xev.started());
    // Looked up by its title, because the window gives no class to search for.
    const uint64_t window = showWindow(QStringLiteral("Event Tester"), QStringLiteral("--name"));
    // Zero would mean no window, and the wait for the focus below would then compare against
    // nothing real.
    ASSERT_NE(window, 0u);
    // The keys must reach it, not a window that is still going away.
    ASSERT_TRUE(test::waitUntil([&] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed().toULongLong() == window;
    })) << "the focus never reached it";
    copyWithXclip("mine");
    const auto target = anyTarget();
    ASSERT_TRUE(target);

    const Insert::Delivered delivered = paste(QStringLiteral("lost words"), target);
    EXPECT_EQ(delivered.outcome, Insert::Outcome::offerCopy);
    EXPECT_EQ(delivered.reason(), QStringLiteral("paste-not-fetched"));
    // Words that nobody fetched are taken off the clipboard again, just as after a paste that
    // arrived.
    EXPECT_EQ(readClipboard(QStringLiteral("UTF8_STRING")), "mine");
}

TEST(Permissions, TheTestDesktopHasEverythingTolvaNeeds)
{
    ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
    // Asks the real system, so the results below describe the test desktop the run takes place on.
    LinuxPermissions permissions;
    EXPECT_TRUE(permissions.micGranted());
    EXPECT_TRUE(permissions.axGranted());
    EXPECT_TRUE(permissions.screenGranted());
    EXPECT_FALSE(Permissions::paneAdvice(QString::fromLatin1(Permissions::microphonePane)).isEmpty());
    // A pane name without advice gives an empty text, not an error.
    EXPECT_TRUE(Permissions::paneAdvice(u"Privacy_Camera").isEmpty());
}
