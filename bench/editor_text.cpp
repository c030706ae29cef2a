// links: editor
// The journal editor's save and load of a 1 MB entry text (goal: 0.5 s each): the fragment
// writer walking the editor's document, and the reader putting a stored fragment back into the
// editor. The text is entry-like: paragraphs of words with a bold or italic run, a line break and
// a character beyond Windows-1252 every few lines.
#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "mainapp/editor/DravRichText.h"
#include "mainapp/editor/EntryFragment.h"

namespace {

constexpr int kMegabyte = 1 << 20;

// A stored fragment of about `size` bytes, as the writer makes it.
std::string EntryFragment(int size) {
    QTextDocument document;
    QTextCursor cursor(&document);
    std::mt19937 random(20261214);  // the same text every run
    const char* const words[] = {"dream ", "night ", "caf\u00e9 ", "house ", "water ", "flying ", "owl ", "\u2019s "};
    QTextCharFormat plain, bold, italic;
    bold.setFontWeight(QFont::Bold);
    italic.setFontItalic(true);
    int written = 0;
    while (written < size) {
        for (int i = 0; i < 60; ++i) {
            const unsigned pick = random() % 40;
            const QTextCharFormat& format = pick == 0 ? bold : pick == 1 ? italic : plain;
            const QString word = QString::fromUtf8(words[random() % 8]);
            cursor.insertText(word, format);
            written += static_cast<int>(word.size()) + (pick < 2 ? 7 : 0);
        }
        if (random() % 4 == 0) cursor.insertText(QString(QChar::LineSeparator) + QString::fromUtf8("\U0001F600"), plain);
        cursor.insertBlock();
        written += 12;
    }
    return mainapp::editor::WriteEntryFragment(document);
}

void SaveOneMegabyte(benchmark::State& state) {
    mainapp::editor::TDravRichText editor;
    const std::string stored = EntryFragment(kMegabyte);
    editor.LoadFragment(stored);
    for (auto _ : state) benchmark::DoNotOptimize(editor.SaveFragment());
    state.counters["bytes"] = static_cast<double>(stored.size());
}
BENCHMARK(SaveOneMegabyte)->Unit(benchmark::kMillisecond);

void LoadOneMegabyte(benchmark::State& state) {
    mainapp::editor::TDravRichText editor;
    const std::string stored = EntryFragment(kMegabyte);
    for (auto _ : state) editor.LoadFragment(stored);
    state.counters["bytes"] = static_cast<double>(stored.size());
}
BENCHMARK(LoadOneMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
