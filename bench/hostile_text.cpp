// links: Dravona_logic editor languages_ui mainapp_mail mainapp_export journal_ui journal search_ui search controls instance engine_dialog engine platform_ui platform_db platform_core PkgConfig::GUMBO
// What leaves the program of a stored text that an import or a restored archive could bring:
// formats opened again with many attributes, tags with many attributes, and large ordinary text.
// Each text goes through the outgoing HTML as the export writes it, then into the saved web page,
// the flat text, the mail body and the preview's viewer, each in a process of its own, beside
// the HTML5 parser alone reading the same text (the peer: what any rebuild through it costs
// without the pre-pass; stopped after --peer-limit seconds or at 3 GB). The bench prints the wall
// time, the processor time and the peak memory (largest resident set, the text itself included)
// of each, the ratio to the parser alone, and the goal: every step within 5 s and under 400 MB.
// Nothing about speed is asserted.
//
//   bench_hostile_text [--peer-limit S] [--rows WORD]   (only rows whose name holds WORD)

#include <fcntl.h>
#include <gumbo.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/ChildRun.h"
#include "bench/HelpOption.h"
#include "mainapp/dialogs/MailBody.h"
#include "mainapp/export/FlatText.h"
#include "mainapp/export/OutgoingHtml.h"
#include "mainapp/export/PreviewLogic.h"
#include "platform/core/CodePage.h"
#include "platform/ui/html/HTMLView.h"

namespace {

constexpr const char* kUsage =
    "bench_hostile_text [--peer-limit S] [--rows WORD]\n"
    "  each text through the export, web page, flat text, mail and preview beside the HTML5 parser alone\n";

using bench::TRun;

// Runs work in a child process with standard error silenced; limitSeconds > 0 stops it after that
// many seconds or at 3 GB of address space.
TRun InChild(const std::function<int()>& work, int limitSeconds = 0) {
    return bench::InChild([&] {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        if (limitSeconds > 0) {
            ::alarm(static_cast<unsigned>(limitSeconds));
            const rlimit memory{3UL << 30, 3UL << 30};
            ::setrlimit(RLIMIT_AS, &memory);
        }
        return work();
    });
}

std::string Repeated(const std::string& part, long times) {
    std::string text;
    text.reserve(part.size() * static_cast<std::size_t>(times));
    for (long i = 0; i < times; ++i) text += part;
    return text;
}

std::string Attributes(long count) {
    std::string text;
    for (long i = 0; i < count; ++i) text += " a" + std::to_string(i);
    return text;
}

struct TText {
    const char* Name;
    std::function<std::string()> Make;
};

const TText kTexts[] = {
    {"1: 2,000 attributes opened again in 5,000 paragraphs",
     [] { return "<p><b" + Attributes(2000) + ">" + Repeated("<p>x</p>", 5000); }},
    {"1: 1,000 attributes opened again in 25,000 paragraphs",
     [] { return "<p><b" + Attributes(1000) + ">" + Repeated("<p>x</p>", 25000); }},
    {"2: one tag of 100,000 distinct attributes", [] { return "<a" + Attributes(100000) + ">x"; }},
    {"2: 2 MB of one attribute repeated", [] { return "<a" + Repeated(" b", 1000000) + ">x"; }},
    {"2: 10 MB of one attribute, the tag never closed", [] { return "<a" + Repeated(" b", 5000000); }},
    {"5: 10 MB of paragraphs", [] { return Repeated("<P>x", 2500000); }},
    {"5: 10 MB of short lines as imported (22.5 MB)",
     [] { return "<P>" + Repeated("abc<BR>\r\n", 2500000) + "abc</P>\r\n\r\n"; }},
};

struct TStep {
    const char* Name;
    std::function<void(const std::string& text)> Run;
};

// The export writes each stored text through the outgoing HTML; the other steps take its result,
// the preview's buffer.
const TStep kSteps[] = {
    {"export", [](const std::string& text) { (void)mainapp::exporting::OutgoingHtml(text, true); }},
    {"web page",
     [](const std::string& text) {
         (void)mainapp::exporting::WebPageOf(mainapp::exporting::OutgoingHtml(text, true), "/nonexistent/Pictures/");
     }},
    {"flat text",
     [](const std::string& text) { (void)mainapp::exporting::FlatTextOf(mainapp::exporting::OutgoingHtml(text, true)); }},
    {"mail",
     [](const std::string& text) {
         std::string buffer = mainapp::exporting::OutgoingHtml(text, true);
         buffer += '\0';
         (void)mainapp::ComposeMailBody(buffer, "A dream for you");
     }},
    {"preview",
     [](const std::string& text) {
         int argc = 1;
         char name[] = "bench_hostile_text";
         char* argv[] = {name, nullptr};
         QApplication application(argc, argv);
         platform::ui::THTMLView viewer;
         viewer.resize(760, 500);
         viewer.show();
         viewer.LoadFromString(mainapp::exporting::ShownDocument(mainapp::exporting::OutgoingHtml(text, true)),
                               "/nonexistent/Pictures/");
         QApplication::processEvents();
     }},
};

// The parser alone, reading the text as the outgoing HTML gives it (UTF-8, as a page's body).
void ParserAlone(const std::string& text) {
    const std::string utf8 = platform::Win1252ToUtf8(text);
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.max_errors = 0;
    gumbo_destroy_output(&options, gumbo_parse_with_options(&options, utf8.data(), utf8.size()));
}

const char* Ending(const TRun& run) {
    if (run.Status == 0) return "done";
    if (run.Status == -SIGALRM) return "stopped at the limit";
    return run.Status < 0 ? "killed" : "failed";
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::AskedForHelp(argc, argv, kUsage)) return 0;
    int peerLimit = 60;
    std::string only;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--peer-limit") == 0) peerLimit = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rows") == 0) only = argv[++i];
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::printf("goal: every step within 5 s and under 400 MB; the parser alone is stopped after %d s or at 3 GB\n",
                peerLimit);
    for (const TText& text : kTexts) {
        if (!only.empty() && std::string(text.Name).find(only) == std::string::npos) continue;
        const std::size_t bytes = text.Make().size();
        std::printf("\n%s (%.0f KB)\n", text.Name, static_cast<double>(bytes) / 1024);
        const TRun peer = InChild(
            [&] {
                ParserAlone(text.Make());
                return 0;
            },
            peerLimit);
        std::printf("  %-10s %7.2f s (cpu %6.2f) %8.1f MB  %s\n", "parser", peer.Wall, peer.Cpu,
                    static_cast<double>(peer.PeakKB) / 1024, Ending(peer));
        for (const TStep& step : kSteps) {
            const TRun run = InChild([&] {
                step.Run(text.Make());
                return 0;
            });
            std::printf("  %-10s %7.2f s (cpu %6.2f) %8.1f MB  %s   goal %4.0f%% time %4.0f%% memory   "
                        "ratio to the parser alone %6.3f time %6.3f memory%s\n",
                        step.Name, run.Wall, run.Cpu, static_cast<double>(run.PeakKB) / 1024, Ending(run),
                        100 * run.Wall / 5, 100 * static_cast<double>(run.PeakKB) / 1024 / 400, run.Wall / peer.Wall,
                        static_cast<double>(run.PeakKB) / static_cast<double>(peer.PeakKB),
                        peer.Status == 0 ? "" : " (the parser alone did not end)");
        }
    }
    return 0;
}
