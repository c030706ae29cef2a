// Replays the hostile-page fuzz check over its corpus and over fixed-seed random pages, so every
// test run (and the sanitizer build) covers what the fuzz target explores. A watchdog turns a hang
// (a pipe waited on, a device read without end) into a failure naming the page.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/HostilePageFuzzCheck.h"
#include "tests/support/Watchdog.h"

namespace {

std::string Check(const std::string& page) {
    testsupport::TWatchdog watchdog(std::chrono::seconds(60), "page " + page.substr(0, 200) + " still loading");
    const std::vector<std::uint8_t> bytes(page.begin(), page.end());
    return viewertest::fuzz::CheckHostilePage(bytes.data(), bytes.size());
}

const std::vector<std::string> kPieces = {
    "<IMG SRC=\"", "<img src=", "<A HREF=\"", "<a href='", "<LINK REL=stylesheet HREF=\"", "<BODY BACKGROUND=\"",
    "<TABLE BACKGROUND=\"", "\">", "'>", ">", "<", "</A>", "pipe.png", "zero.png", "huge.png", "outside.png",
    "leaf.png", "pipe.html", "zero.html", "outside.html", "../outside/secret.png", "/dev/zero", "/dev/random",
    "file:///dev/zero", "file://", "PIPE.PNG", "./", "../", "...", "\\", "#top", "?x=1", "%2e%2e/", "mailto:a@b",
    "http://x/", " ", "\r\n", "&amp;", "&#47;", "<HTML>", "<BODY>", "</BODY></HTML>", "<META charset=utf-8>",
};

TEST(HostilePageFuzzReplay, EveryCorpusInput) {
    const std::filesystem::path folder = std::filesystem::path(DRAVONA_SOURCE_DIR) / "tests/manualviewer/corpus/hostile_page_fuzz";
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << folder;
    for (const auto& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        const std::string page((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(Check(page), "") << input.filename();
    }
}

TEST(HostilePageFuzzReplay, RandomPages) {
    std::mt19937 random(5050);  // fixed seed: the same pages every run
    for (int round = 0; round < 300; ++round) {
        std::string page;
        const int pieces = static_cast<int>(random() % 40);
        for (int i = 0; i < pieces; ++i) {
            if (random() % 8 == 0)
                page += static_cast<char>(random() % 256);
            else
                page += kPieces[random() % kPieces.size()];
        }
        ASSERT_EQ(Check(page), "") << page;
    }
}

}  // namespace
