#pragma once
// The reader of the dictionary exchange file that THTMLExporter writes, and its marker records.
//
// The file is loaded into memory once; a scan records every comment ("<!" up to, not including,
// the next ">" or "<") and classifies it as a marker of the reader's family (Symbol or Diary).
// Markers are grouped into entries, each started by a kind-1 marker. Entries keep only offsets and
// lengths; a sub-section text is copied out of the loaded file when it is delivered.
//
// The reader never fails on what a file holds: every cut is clamped to the text it cuts, a
// malformed marker classifies as kind 0, yields empty keys or delivers no text. A missing file
// reads as an empty one. A valid UTF-8 file (with or without byte order mark) is converted to
// Windows-1252 before the scan, its author and title too.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/text/StringList.h"

namespace journal {

// The kinds of marker.
enum : std::uint8_t {
    kMarkerNone = 0,           // not a marker of the family
    kMarkerEntryStart = 1,     // "SymbolID"
    kMarkerSection = 2,        // "SectionStart": a section in one language
    kMarkerSubSection = 3,     // "SubSectionStart": a titled sub-section
    kMarkerSubSectionGo = 4,   // "SubSectionGo": the sub-section's text follows
    kMarkerList = 5,           // a marker with a list of lines (Diary family)
    kMarkerEntryEnd = 6,       // "SymbolEnd"
};

// One marker: where it stands in the file and what it says.
struct TJournalComment {
    int Offset = 0;            // of its "<" in the loaded file
    int Length = 0;            // of its text, up to and without the ">" or "<" that ends it
    std::uint8_t Kind = kMarkerNone;
    std::string Key;
    std::string Value;         // the language of a section marker, upper case
    std::unique_ptr<platform::TStringList> Lines;  // kind 5 only
};

class TBaseChapterList;

// One entry: its markers in file order, the first of kind 1.
//
// An entry a scan made holds its markers as stretches of the file; kinds, keys and values are
// read from the file the first time the entry's markers are asked for (the scan itself needs only
// the kinds to group the markers, and a file may hold many more entries than a reader looks at).
class TJournalChapter {
public:
    using TReadText = std::function<std::string(int Offset, int Length)>;

    explicit TJournalChapter(TReadText ReadText) : readText_(std::move(ReadText)) {}
    int Count() const { return owner_ != nullptr ? spanCount_ : static_cast<int>(markers_.size()); }
    const TJournalComment& Markers(int Index) const {
        if (owner_ != nullptr && markers_.empty() && spanCount_ > 0) ParseMarkers();
        return markers_[static_cast<std::size_t>(Index)];
    }
    // Appends a marker already parsed (an entry the scan made takes none).
    void Add(TJournalComment&& Marker) { markers_.push_back(std::move(Marker)); }
    // A stretch of the loaded file, clamped to it (empty for a negative length).
    std::string ReadText(int Offset, int Length) const { return readText_(Offset, Length); }

private:
    friend class TBaseChapterList;
    void ParseMarkers() const;

    mutable std::vector<TJournalComment> markers_;
    TReadText readText_;
    // Made by a scan: the list holding the stretches, the first of this entry's and their count.
    const TBaseChapterList* owner_ = nullptr;
    int firstSpan_ = 0;
    int spanCount_ = 0;
};

// The list of entries, with the classification of a comment left to the family.
class TBaseChapterList {
public:
    TBaseChapterList() = default;
    virtual ~TBaseChapterList() = default;
    TBaseChapterList(const TBaseChapterList&) = delete;
    TBaseChapterList& operator=(const TBaseChapterList&) = delete;

    int Count() const { return static_cast<int>(entries_.size()); }
    TJournalChapter& Items(int Index) { return entries_[static_cast<std::size_t>(Index)]; }
    void Clear();
    // Fills Kind, Key, Value (and Lines) of Marker from Text, the comment as it stands in the
    // file.
    virtual void ParseComment(TJournalComment& Marker, std::string_view Text) const = 0;
    // The Kind ParseComment gives Text, without reading keys and values.
    virtual std::uint8_t CommentKind(std::string_view Text) const {
        TJournalComment marker;
        ParseComment(marker, Text);
        return marker.Kind;
    }

    static constexpr std::size_t kInitialRoom = 1000;
    static constexpr std::size_t kGrowth = 200;

protected:
    // Appends an entry; the user interface gets a turn before and after the list grows.
    TJournalChapter& AddEntry(TJournalChapter::TReadText ReadText);
    // Appends an entry of the scanned text, whose markers follow with AddMarker.
    TJournalChapter& AddScannedEntry(TJournalChapter::TReadText ReadText);
    // Appends the marker at Offset (Length characters of the scanned text) to Entry, the entry
    // AddScannedEntry made last.
    void AddMarker(TJournalChapter& Entry, int Offset, int Length);
    // The scanned text the markers stand in.
    virtual std::string_view ScannedText() const { return {}; }

private:
    friend class TJournalChapter;
    struct TMarkerSpan {
        int Offset;
        int Length;
    };

    // A deque keeps every entry where it is while the list grows, without one allocation each.
    std::deque<TJournalChapter> entries_;
    std::vector<TMarkerSpan> spans_;  // the scanned entries' markers, in file order
    std::size_t room_ = kInitialRoom;
};

// The entries of one loaded file in the Symbol or the Diary family (the Diary family at first).
class TChapterList : public TBaseChapterList {
public:
    TChapterList() = default;
    void SetSymbol(bool Symbol);
    bool Symbol() const { return symbol_; }
    const std::string& Prefix() const { return prefix_; }

    void ParseComment(TJournalComment& Marker, std::string_view Text) const override;
    std::uint8_t CommentKind(std::string_view Text) const override;
    // Records and groups the markers of Stream (which must outlive the list's entries). Calls
    // Found with the offset of every comment found (the trace).
    void Scan(const std::string& Stream, const std::function<void(int Offset)>& Found = {});
    // How the scan finds a character: the first Byte among the Count characters from From, or
    // nullptr; std::memchr unless a test sets another (a test hook: the test counts the
    // characters the scan looks at, to show that it looks at each a bounded number of times).
    using TFindByte = std::function<const char*(const char* From, char Byte, std::size_t Count)>;
    void SetFindByte(TFindByte Find) { findByte_ = std::move(Find); }
    // A stretch of the stream, clamped.
    std::string ReadText(int Offset, int Length) const;

protected:
    std::string_view ScannedText() const override {
        return stream_ != nullptr ? std::string_view(*stream_) : std::string_view();
    }

private:
    // The kind of Text; Rest becomes the text after the family's prefix and P the position
    // (from 1) its keyword ends at. Kind 0 leaves them undefined.
    std::uint8_t Classify(std::string_view Text, std::string_view& Rest, std::size_t& P) const;

    // The search Scan uses: std::memchr, or the one a test set.
    const char* FindByte(const char* From, char Byte, std::size_t Count) const;

    const std::string* stream_ = nullptr;
    TFindByte findByte_;
    bool symbol_ = false;
    std::string prefix_ = "DIARY:";
};

class THTMLImporter {
public:
    using TEntryEvent = std::function<void(TJournalChapter& Sender)>;
    using TTextEvent =
        std::function<void(TJournalChapter& Sender, const std::string& SubTitle, const std::string& Text)>;
    using TListEvent =
        std::function<void(TJournalChapter& Sender, const std::string& Key, const platform::TStrings& Lines)>;

    THTMLImporter() = default;
    THTMLImporter(const THTMLImporter&) = delete;
    THTMLImporter& operator=(const THTMLImporter&) = delete;

    // Sets the family of the reader and of its marker list (the Diary family at first).
    void SetMode(bool Symbol);
    // When FileName differs from the current one: releases the current file, empties the
    // entries, loads FileName (when it exists), reads its author and title and collects its
    // markers. An existing file that cannot be read raises platform::EFileError.
    void SetFileName(const std::string& FileName);
    const std::string& FileName() const { return fileName_; }
    // Test hook: when it has at least 5 characters, every step of loading appends a line to this
    // file.
    void SetTraceFileName(const std::string& value) { traceFileName_ = value; }

    int ChapterCount() const { return chapters_.Count(); }
    // The sorted languages (without duplicates) of entry Index; false for an index out of range.
    bool GetLanguages(int Index, platform::TStrings& List);
    // Interprets entry Index for language Lang and fires the events; false for an index out of
    // range.
    bool ReadEntry(int Index, const std::string& Lang);

    const std::string& Author() const { return author_; }
    const std::string& Title() const { return title_; }
    // The properties of the entry being read.
    const std::string& EntryWord() const { return entryWord_; }
    // Test hooks: EntryWordCopy, EntryText1 and EntryText2.
    const std::string& EntryWordCopy() const { return entryWordCopy_; }
    const std::string& EntryText1() const { return entryText1_; }
    const std::string& EntryText2() const { return entryText2_; }
    const std::string& Language() const { return language_; }

    TEntryEvent OnEntry;
    TTextEvent OnDescriptionText;
    TTextEvent OnAnalysisText;
    TListEvent OnList;

private:
    void Trace(const std::string& Line) const;
    // The first marker's entry properties.
    void ReadEntryName(const std::string& Key);

    std::string fileName_;
    std::string traceFileName_;
    bool symbol_ = false;
    std::string author_;
    std::string title_;
    std::string stream_;          // the loaded file, Windows-1252
    std::string entryWord_;
    std::string entryWordCopy_;
    std::string entryText1_;
    std::string entryText2_;
    std::string language_;
    TChapterList chapters_;
};

}  // namespace journal
