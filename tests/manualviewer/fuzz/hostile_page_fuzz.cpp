// links: Leafshow_logic platform_ui
// libFuzzer target: a page shown by the HTML view and read by the viewer's link reader in a folder
// of pipes, devices, oversized and outside files (build with -DDRAVONA_FUZZ=ON and clang; run
// build-fuzz/fuzz/fuzz_hostile_page_fuzz). The replay test runs the same check over the corpus in
// tests/manualviewer/corpus/hostile_page_fuzz and over fixed-seed random pages in every test run.

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "tests/manualviewer/fuzz/HostilePageFuzzCheck.h"

// Qt keeps its font and glyph caches for the life of the process and frees them only in part when
// the application object goes; the leak check would report those at every exit, not the page.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = viewertest::fuzz::CheckHostilePage(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
