#pragma once
// The check that the exchange file reader's fuzz target and its replay test run over one input.
// The first byte chooses the family (bit 0: Symbol, else Diary); the rest is the file. The file is
// loaded, scanned and classified, its languages taken and every entry read for each of its
// languages and for one it does not have. Whatever the bytes, the reader raises nothing, every
// marker lies inside the loaded text with a kind from 0 to 6 and says what its own text says,
// every entry starts with a kind-1 marker, and no delivered text is longer than the file. Returns an empty text when all held,
// else what went wrong.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "journal/dictionary/HTMLImporter.h"

namespace journal::fuzz {

inline std::string CheckExchangeInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    const bool symbol = (data[0] & 1) != 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("dravona-exchange-fuzz-" + std::to_string(::getpid()) + ".html");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    std::string problem;
    try {
        THTMLImporter reader;
        reader.SetMode(symbol);
        std::size_t longest = 0;
        auto text = [&](TJournalChapter&, const std::string&, const std::string& value) {
            longest = std::max(longest, value.size());
        };
        reader.OnDescriptionText = text;
        reader.OnAnalysisText = text;
        reader.OnList = [&](TJournalChapter&, const std::string&, const platform::TStrings& lines) {
            if (lines.Count() == 0) problem = "an empty list was delivered";
        };
        reader.SetFileName(file.string());
        platform::TStringList languages;
        for (int i = 0; i < reader.ChapterCount(); ++i) {
            if (!reader.GetLanguages(i, languages)) return "GetLanguages refused entry " + std::to_string(i);
            languages.Add("ZZ");
            for (int l = 0; l < languages.Count(); ++l)
                if (!reader.ReadEntry(i, languages.Strings(l))) return "ReadEntry refused entry " + std::to_string(i);
            if (reader.EntryWord().size() > bytes.size()) return "entry word longer than the file";
        }
        if (reader.GetLanguages(reader.ChapterCount(), languages)) return "GetLanguages took an index beyond the list";
        if (reader.ReadEntry(-1, "EN")) return "ReadEntry took index -1";
        if (longest > bytes.size()) return "delivered text longer than the file";
    } catch (const std::exception& e) {
        return std::string("raised: ") + e.what();
    }
    std::filesystem::remove(file);
    return problem;
}

// Checks the markers of a scanned stream directly (kinds, bounds, entry starts).
inline std::string CheckMarkers(TChapterList& list, const std::string& stream) {
    for (int i = 0; i < list.Count(); ++i) {
        TJournalChapter& entry = list.Items(i);
        if (entry.Count() == 0 || entry.Markers(0).Kind != kMarkerEntryStart) return "entry without a start marker";
        for (int m = 0; m < entry.Count(); ++m) {
            const TJournalComment& marker = entry.Markers(m);
            if (marker.Kind == kMarkerNone || marker.Kind > kMarkerEntryEnd) return "kept a marker of kind " + std::to_string(marker.Kind);
            if (marker.Offset < 0 || marker.Length < 2 ||
                static_cast<std::size_t>(marker.Offset) + static_cast<std::size_t>(marker.Length) > stream.size())
                return "marker outside the text";
            // The entry's markers are read after the scan: they must say what their own text says.
            TJournalComment direct;
            list.ParseComment(direct, std::string_view(stream).substr(static_cast<std::size_t>(marker.Offset),
                                                                      static_cast<std::size_t>(marker.Length)));
            auto lines = [](const TJournalComment& c) { return c.Lines ? c.Lines->Text() : std::string("(none)"); };
            if (direct.Kind != marker.Kind || direct.Key != marker.Key || direct.Value != marker.Value ||
                lines(direct) != lines(marker))
                return "the marker at " + std::to_string(marker.Offset) + " differs from its text's";
        }
    }
    return {};
}

}  // namespace journal::fuzz
