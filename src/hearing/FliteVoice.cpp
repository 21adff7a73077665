/*
 * Speaks each request through a flite process of its own, which reads the words from a text file
 * and writes the clip. All processes are started before the first wait, so they run side by side,
 * and are then collected in request order against one deadline. The lists of processes and results
 * share the index of the requests; a request whose text file could not be written holds a null
 * process and stays false.
 */
#include "hearing/FliteVoice.h"

#include "base/Files.h"

#include <QElapsedTimer>
#include <QProcess>

#include <memory>

namespace tolva {

FliteVoice::FliteVoice(Path program) : m_program(std::move(program)) {}

std::vector<bool> FliteVoice::sayAll(const std::vector<Request>& requests, double timeoutSeconds)
{
    std::vector<bool> spoken(requests.size(), false);
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const Request& r : requests) {
        const Path textFile = r.clip + QStringLiteral(".txt");
        auto process = std::make_unique<QProcess>();
        if (!Files::writeAtomically(textFile, r.text.toUtf8(), 0600)) {
            processes.push_back(nullptr);
            continue;
        }
        process->setProgram(m_program);
        process->setArguments(
            {QStringLiteral("-voice"), r.voice, QStringLiteral("-f"), textFile, QStringLiteral("-o"), r.clip});
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start();
        processes.push_back(std::move(process));
    }
    QElapsedTimer clock;
    clock.start();
    const auto limit = static_cast<qint64>(timeoutSeconds * 1000.0);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        QProcess* p = processes[i].get();
        if (!p)
            continue;
        // The limit covers the whole batch: with 10 s allowed and 7 s gone, the next process has 3
        // s left. The floor of 0 matters because QProcess takes -1 as no time limit.
        const qint64 left = std::max<qint64>(0, limit - clock.elapsed());
        if (!p->waitForFinished(static_cast<int>(left))) {
            // Overran: asked to stop, then stopped.
            p->terminate();
            if (!p->waitForFinished(2000)) {
                p->kill();
                p->waitForFinished(1000);
            }
            spoken[i] = false;
        } else {
            spoken[i] =
                p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0 && Files::exists(requests[i].clip);
        }
        (void)Files::remove(requests[i].clip + QStringLiteral(".txt"));
    }
    return spoken;
}

} // namespace tolva
