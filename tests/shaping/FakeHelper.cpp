/*
 * Writes a Python script that speaks the helper's protocol, one JSON object per line, and marks it
 * executable so that a test can start it like the real program. The script picks its behaviour
 * from the environment it inherits, so the variables have to be set before the process starts.
 */
#include "FakeHelper.h"

#include <QFile>

namespace tolva::test {

Path writeFakeHelper(const TempDir& dir)
{
    const Path path = dir.write(QStringLiteral("fake-shape"), R"(#!/usr/bin/env python3
import json, os, sys, time
mode = os.environ.get("TOLVA_FAKE_HELPER", "")
def say(obj):
    sys.stdout.write(json.dumps(obj) + "\n"); sys.stdout.flush()
heard = os.environ.get("TOLVA_FAKE_HELPER_HEARD")
if mode == "silent":
    sys.stdin.read(); sys.exit(0)
if mode == "late":
    time.sleep(1)
if mode == "noload":
    say({"ready": False})
else:
    say({"ready": True, "load_ms": 12, "warm_ms": 3})
for line in sys.stdin:
    request = json.loads(line)
    if heard:
        with open(heard, "a") as f: f.write(request["text"] + "\n")
    if mode == "crash":
        os._exit(3)
    if mode == "endless":
        while True:
            sys.stdout.write("x" * 65536); sys.stdout.flush()
    if mode == "garbage":
        sys.stdout.write("not json\n[1,2]\n{\"id\": 5}\n"); sys.stdout.flush()
    if mode == "error":
        say({"id": request["id"], "error": "bad thing 42 happened here today, sorry"})
        continue
    if mode == "slow":
        time.sleep(1)
    say({"id": request["id"], "text": "  " + request["text"].upper() + " "})
)");
    // The owner's execute bit is added to the permissions the file already has; without it the
    // script could not be started directly.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

} // namespace tolva::test
