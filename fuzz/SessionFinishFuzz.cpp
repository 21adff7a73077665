// The finishing of a capture's marks and its page: session.json and transcript.json as a capture folder holds them,
// bound together, their images cut and their text read, then the self-contained page written from them.
#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "ink/RecordingPage.h"
#include "ink/SessionFinish.h"
#include "platform/TextRecognizer.h"

#include <QImage>

using namespace tolva;

namespace {

/// Text recognition that reads the same line under every mark.
class OneLine final : public TextRecognizer {
public:
    Result<std::vector<RecognizedLine>> recognize(const QImage&) override
    {
        return std::vector<RecognizedLine>{{QRectF(0, 0, 1, 1), QStringLiteral("Sign in")}};
    }
};

} // namespace

// The leak checker's tracer crashes on the threads this target starts (the log's queue and Qt's image readers), before
// it finds anything; leaks are left to the other targets, which reach the same readers.
extern "C" int __lsan_is_turned_off() { return 1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool images = [] {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::white);
        QDir(fuzz::folder()).mkpath(QStringLiteral("frames"));
        return image.save(Paths::join(fuzz::folder(), QStringLiteral("frames/a01-screen.jpg")));
    }();
    (void)images;
    const auto files = fuzz::parts(fuzz::bytes(data, size), 3);
    fuzz::put(QStringLiteral("session.json"), files[0]);
    fuzz::put(QStringLiteral("transcript.json"), files[1]);
    fuzz::put(QStringLiteral("meta.json"), files[2]);
    // Images cut for an earlier input are not this one's.
    (void)Files::removeTree(Paths::join(fuzz::folder(), QStringLiteral("annotations")));
    (void)Files::remove(Paths::join(fuzz::folder(), QStringLiteral("index.html")));
    OneLine text;
    (void)SessionFinish::finish(fuzz::folder(), text, nullptr);
    // Every text on the page comes from these files: none of it may open a tag of its own.
    if (const auto page = RecordingPage::render(fuzz::folder()))
        fuzz::check(!page->contains(QLatin1String("<fuzz")), "the capture page escapes what the files hold");
    return 0;
}
