// The fuzz target's entry, fed each file of the folders named on the command line once: the seeds the fuzzer
// grows from and the inputs it once broke on, replayed by the ordinary build. A broken property aborts, as it
// does under the fuzzer.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    QStringList cases;
    for (int i = 1; i < argc; ++i)
        for (QDirIterator files(QString::fromLocal8Bit(argv[i]), QDir::Files, QDirIterator::Subdirectories);
             files.hasNext();)
            cases << files.next();
    cases.sort();
    if (cases.isEmpty()) {
        std::fprintf(stderr, "no case to replay\n");
        return 1;
    }
    for (const QString& path : cases) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        const QByteArray bytes = file.readAll();
        std::printf("replay: %s\n", qPrintable(path));
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    }
    std::printf("replay: %lld cases\n", static_cast<long long>(cases.size()));
    return 0;
}
