// A program guarded like the suite's programs, for the guard's tests.
//   instance_probe [args...]        first copy: prints "first", then "line:<text>" per later start,
//                                    and ends when its standard input closes; later start: "later"
//   instance_probe --exists         prints "yes" or "no"
// The guard's name comes from PROBE_NAME (default "PROBE").
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/instance/ComLineParser.h"
#include "platform/instance/SingleInstance.h"

int main(int argc, char** argv) {
    const char* env = std::getenv("PROBE_NAME");
    const std::string name = env != nullptr ? env : "PROBE";
    std::vector<std::string> args(argv, argv + argc);
    if (argc > 1 && args[1] == "--exists") {
        std::printf("%s\n", platform::instance::InstanceExists(name) ? "yes" : "no");
        return 0;
    }
    try {
        if (!platform::instance::InitializeInstance(name, platform::instance::JoinCommandLine(args))) {
            std::printf("later\n");
            return 0;
        }
    } catch (const platform::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    QCoreApplication app(argc, argv);
    try {
        platform::instance::ListenForLaterStarts([](const std::string& line) {
            std::printf("line:%s\n", line.c_str());
            std::fflush(stdout);
        });
    } catch (const platform::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&]() {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
    });
    std::printf("first\n");
    std::fflush(stdout);
    const int rc = app.exec();
    platform::instance::FinalizeInstance();
    return rc;
}
