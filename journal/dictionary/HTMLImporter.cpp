#include "journal/dictionary/HTMLImporter.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "journal/shared/html/HTMLEntities.h"
#include "journal/shared/html/ShellHTMLModify.h"
#include "journal/shared/UiHooks.h"
#include "platform/core/CodePage.h"
#include "platform/core/files/FileError.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/SysUtils.h"
#include "platform/core/files/WinFile.h"

namespace journal {

namespace {

// The comment opener the classification drops ("<!--").
constexpr std::size_t kOpenerLength = 4;
// Symbol family: the keyword "SymbolID", the "=" and the quote before the entry word.
constexpr std::size_t kEntryKeyPrefix = 10;
// Symbol family: a sub-section keyword ending before this position is "SubSectionGo".
constexpr std::size_t kSubSectionGoBelow = 15;
// Symbol family: an "M" keyword ending after this position is "SymbolEnd".
constexpr std::size_t kEntryEndAbove = 9;
// Diary family: the prefixes before the four quoted values of an entry's first marker.
constexpr std::size_t kDiaryValuePrefixes[] = {11, 7, 6, 6};
constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";

// s without its first n characters (empty when it is shorter).
std::string_view DropFront(std::string_view s, std::size_t n) {
    return n >= s.size() ? std::string_view() : s.substr(n);
}

std::string_view TrimLeftView(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= 0x20) ++i;
    return s.substr(i);
}

// The text of s up to its first quote; false (and nothing) when s has no quote.
bool UpToQuote(std::string_view s, std::string& value, std::string_view* rest = nullptr) {
    const std::size_t quote = s.find('"');
    if (quote == std::string_view::npos) return false;
    value.assign(s.substr(0, quote));
    if (rest != nullptr) *rest = s.substr(quote + 1);
    return true;
}

// The language a marker names: the text after "LANG=" and its quote up to the next quote,
// trimmed; empty without both quotes. Upper: the marker counts as upper-cased first (so "lang="
// is found too, and the value is in capitals); the text itself is not copied to do so.
std::string LanguageValue(std::string_view s, bool upper) {
    static constexpr std::string_view kLang = "LANG=\"";
    // Every occurrence has its "=" followed by a quote and preceded by the four letters, so the
    // first "=" that is so is the first occurrence.
    std::size_t at = std::string_view::npos;
    for (std::size_t equals = s.find('=', 4); equals != std::string_view::npos; equals = s.find('=', equals + 1)) {
        if (equals + 1 >= s.size() || s[equals + 1] != '"') continue;
        std::size_t k = 0;
        while (k < 4) {
            char c = s[equals - 4 + k];
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != kLang[k]) break;
            ++k;
        }
        if (k == 4) {
            at = equals - 4;
            break;
        }
    }
    if (at == std::string_view::npos) return {};
    const std::string_view rest = s.substr(at + kLang.size());
    const std::size_t quote = rest.find('"');
    if (quote == std::string_view::npos) return {};
    std::string value = platform::Trim(rest.substr(0, quote));
    if (upper)
        for (char& c : value)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return value;
}

// s without spaces, CRs and LFs at both ends.
std::string TrimLineEnds(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    std::size_t begin = 0, end = s.size();
    while (begin < end && blank(s[begin])) ++begin;
    while (end > begin && blank(s[end - 1])) --end;
    return std::string(s.substr(begin, end - begin));
}

}  // namespace

// ---- TBaseChapterList ----

void TBaseChapterList::Clear() {
    entries_.clear();
    spans_.clear();
    room_ = kInitialRoom;
}

TJournalChapter& TBaseChapterList::AddEntry(TJournalChapter::TReadText ReadText) {
    if (entries_.size() == room_) {
        // The list grows by a fixed step, with a turn of the event loop on each side; the vector
        // itself grows as it does, so that a long file is not copied over again at every step.
        UiHooks().ProcessMessages(false);
        room_ += kGrowth;
        UiHooks().ProcessMessages(false);
    }
    return entries_.emplace_back(std::move(ReadText));
}

TJournalChapter& TBaseChapterList::AddScannedEntry(TJournalChapter::TReadText ReadText) {
    TJournalChapter& entry = AddEntry(std::move(ReadText));
    entry.owner_ = this;
    entry.firstSpan_ = static_cast<int>(spans_.size());
    return entry;
}

void TBaseChapterList::AddMarker(TJournalChapter& Entry, int Offset, int Length) {
    spans_.push_back({Offset, Length});
    ++Entry.spanCount_;
}

// ---- TJournalChapter ----

void TJournalChapter::ParseMarkers() const {
    const std::string_view text = owner_->ScannedText();
    markers_.reserve(static_cast<std::size_t>(spanCount_));
    for (int i = 0; i < spanCount_; ++i) {
        const TBaseChapterList::TMarkerSpan& span = owner_->spans_[static_cast<std::size_t>(firstSpan_ + i)];
        TJournalComment& marker = markers_.emplace_back();
        owner_->ParseComment(marker, text.substr(static_cast<std::size_t>(span.Offset), static_cast<std::size_t>(span.Length)));
        marker.Offset = span.Offset;
        marker.Length = span.Length;
    }
}

// ---- TChapterList ----

void TChapterList::SetSymbol(bool Symbol) {
    symbol_ = Symbol;
    prefix_ = Symbol ? "SYMBOL:" : "DIARY:";
}

std::uint8_t TChapterList::Classify(std::string_view Text, std::string_view& Rest, std::size_t& P) const {
    std::string_view text = TrimLeftView(DropFront(Text, kOpenerLength));
    // The prefix is compared without regard to letter case; "=" and blanks have none, so the
    // positions below are found in the text as it stands.
    if (text.size() < prefix_.size()) return kMarkerNone;
    for (std::size_t i = 0; i < prefix_.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix_[i]) return kMarkerNone;
    }
    text = TrimLeftView(DropFront(text, prefix_.size()));
    auto upperAt = [&](std::size_t i) {
        const char c = text[i];
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    };

    // The first position (from 1) of "=", or of a space beyond the family's shortest keyword.
    const std::size_t spaceAbove = symbol_ ? 4 : 2;
    const std::size_t equals = text.find('=');
    const std::size_t space = text.find(' ', spaceAbove);
    const std::size_t first = std::min(equals, space);
    if (first == std::string_view::npos) return kMarkerNone;
    const std::size_t p = first + 1;

    std::uint8_t kind = kMarkerNone;
    if (symbol_) {
        const char decider = text.size() >= 3 ? upperAt(2) : '\0';
        if (decider == 'B') kind = p < kSubSectionGoBelow ? kMarkerSubSectionGo : kMarkerSubSection;
        else if (decider == 'C') kind = kMarkerSection;
        else if (decider == 'M') kind = p > kEntryEndAbove ? kMarkerEntryEnd : kMarkerEntryStart;
    } else {
        const char decider = upperAt(0);
        if (decider == 'J') kind = p < 15 ? kMarkerEntryStart : kMarkerEntryEnd;
        else if (decider == 'L') kind = kMarkerList;
        else if (decider == 'S') {
            if (p > 13) kind = kMarkerSubSection;
            else kind = text.size() >= 2 && upperAt(1) == 'U' ? kMarkerSubSectionGo : kMarkerSection;
        }
    }
    Rest = text;
    P = p;
    return kind;
}

std::uint8_t TChapterList::CommentKind(std::string_view Text) const {
    std::string_view rest;
    std::size_t p = 0;
    return Classify(Text, rest, p);
}

void TChapterList::ParseComment(TJournalComment& Marker, std::string_view Text) const {
    Marker.Kind = kMarkerNone;
    Marker.Key.clear();
    Marker.Value.clear();
    Marker.Lines.reset();

    std::string_view text;
    std::size_t p = 0;
    const std::uint8_t kind = Classify(Text, text, p);
    Marker.Kind = kind;
    if (kind == kMarkerNone) return;

    if (kind == kMarkerEntryStart) {
        Marker.Key = platform::Trim(text.substr(0, text.size() >= 3 ? text.size() - 3 : 0));
        return;
    }

    // What follows the key; a section marker's is read as if upper-cased (see LanguageValue).
    std::string_view remainder;
    bool upper = false;
    if (kind == kMarkerSection || kind == kMarkerSubSection || kind == kMarkerList) {
        std::string_view rest = TrimLeftView(DropFront(text, p));
        if (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
        const std::size_t quote = rest.find('"');
        if (quote != std::string_view::npos) {
            Marker.Key.assign(rest.substr(0, quote));
            remainder = TrimLeftView(rest.substr(quote + 1));
        }
        if (kind == kMarkerSection) {
            for (char& c : Marker.Key)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            upper = true;
        }
        if (kind == kMarkerList) {
            const std::string lines = TrimLineEnds(remainder.substr(0, remainder.size() >= 3 ? remainder.size() - 3 : 0));
            Marker.Lines = std::make_unique<platform::TStringList>();
            std::size_t start = 0;
            while (start <= lines.size()) {
                std::size_t end = lines.find_first_of("\r\n", start);
                if (end == std::string::npos) end = lines.size();
                const std::string line = platform::Trim(std::string_view(lines).substr(start, end - start));
                if (!line.empty()) Marker.Lines->Add(line);
                start = end + 1;
            }
            // The lines were the remainder; what the value is read from is what is left of them.
            Marker.Value = LanguageValue(lines, false);
            return;
        }
    } else {
        remainder = text;  // kinds 4 and 6, read upper-cased
        upper = true;
    }
    Marker.Value = LanguageValue(remainder, upper);
}

std::string TChapterList::ReadText(int Offset, int Length) const {
    if (stream_ == nullptr || Length <= 0 || Offset < 0) return {};
    const std::size_t size = stream_->size();
    const std::size_t begin = std::min<std::size_t>(static_cast<std::size_t>(Offset), size);
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(Length), size - begin);
    return stream_->substr(begin, count);
}

void TChapterList::Scan(const std::string& Stream, const std::function<void(int Offset)>& Found) {
    Clear();
    stream_ = &Stream;
    const char* data = Stream.data();
    const std::size_t size = Stream.size();
    auto readText = [this](int Offset, int Length) { return ReadText(Offset, Length); };
    TJournalChapter* current = nullptr;
    // The first ">" after the last "<!" looked at (size when there is none): kept while the scan
    // stays before it, so that the text is searched for ">" once, however many "<!" stand in
    // front of one ">" (or of none).
    std::size_t nextGt = 0;
    std::size_t at = 0;
    while (at + 1 < size) {
        const void* lt = std::memchr(data + at, '<', size - at - 1);
        if (lt == nullptr) break;
        const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(lt) - data);
        if (data[start + 1] != '!') {
            at = start + 1;
            continue;
        }
        // The marker ends at the first ">" or "<" after its "<".
        if (nextGt <= start) {
            const void* gt = std::memchr(data + start + 1, '>', size - start - 1);
            nextGt = gt == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(gt) - data);
        }
        const char* from = data + start + 1;
        const std::size_t reach = nextGt - start - 1;
        const void* nextLt = std::memchr(from, '<', reach);
        if (nextGt == size && nextLt == nullptr) break;  // "<!" without an end
        const std::size_t end =
            start + 1 + (nextLt != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nextLt) - from) : reach);
        if (Found) Found(static_cast<int>(start));
        at = end;
        // Only the kind is read now: keys and values when the entry is first looked at.
        const std::uint8_t kind = CommentKind(std::string_view(data + start, end - start));
        if (kind == kMarkerNone || (kind != kMarkerEntryStart && current == nullptr)) continue;
        if (kind == kMarkerEntryStart) current = &AddScannedEntry(readText);
        AddMarker(*current, static_cast<int>(start), static_cast<int>(end - start));
    }
}

// ---- THTMLImporter ----

void THTMLImporter::SetMode(bool Symbol) {
    symbol_ = Symbol;
    chapters_.SetSymbol(Symbol);
}

void THTMLImporter::Trace(const std::string& Line) const {
    if (traceFileName_.size() < 5) return;
    std::string path;
    if (platform::ResolveFileName(traceFileName_, path).Failed()) return;
    std::ofstream(path, std::ios::binary | std::ios::app) << Line << "\r\n";
}

void THTMLImporter::SetFileName(const std::string& FileName) {
    if (FileName == fileName_) return;
    Trace("Closing File");
    chapters_.Clear();
    stream_.clear();
    author_.clear();
    title_.clear();
    fileName_ = FileName;
    if (fileName_.empty() || !platform::FileExists(fileName_)) return;

    Trace("Opening File");
    std::string raw;
    {
        platform::TWinFile file;
        platform::CheckFile(file.Open(fileName_, platform::TFileAccess::Read, platform::TFileShare::DenyNone));
        std::int64_t size = 0;
        platform::CheckFile(file.Size(size));
        Trace("Loading File");
        raw.resize(static_cast<std::size_t>(size));
        std::size_t done = 0;
        platform::CheckFile(file.Read(raw.data(), raw.size(), done));
        raw.resize(done);
    }
    Trace("File Loaded");
    const std::string_view body =
        raw.starts_with(kUtf8Bom) ? std::string_view(raw).substr(3) : std::string_view(raw);
    const bool utf8 = platform::LooksLikeUtf8(body);
    stream_ = platform::DecodeTextFile(raw);

    TShellHTMLModify properties;
    properties.SetFileName(fileName_);
    properties.ReadProperties();
    author_ = utf8 ? platform::Utf8ToWin1252(properties.MetaAuthor()) : properties.MetaAuthor();
    title_ = utf8 ? platform::Utf8ToWin1252(properties.Title()) : properties.Title();
    Trace("Finished Reading Document Properties");

    if (traceFileName_.size() >= 5)
        chapters_.Scan(stream_, [this](int Offset) { Trace("  Found Comment At " + std::to_string(Offset)); });
    else
        chapters_.Scan(stream_);
}

bool THTMLImporter::GetLanguages(int Index, platform::TStrings& List) {
    if (Index < 0 || Index >= chapters_.Count()) return false;
    platform::TStringList languages;
    languages.SetSorted(true);
    languages.SetDuplicates(platform::dupIgnore);
    const TJournalChapter& entry = chapters_.Items(Index);
    for (int i = 0; i < entry.Count(); ++i) {
        const TJournalComment& marker = entry.Markers(i);
        if (marker.Kind == kMarkerSection && !marker.Value.empty()) languages.Add(marker.Value);
    }
    List.Clear();
    List.AddStrings(languages);
    return true;
}

void THTMLImporter::ReadEntryName(const std::string& Key) {
    if (!Key.empty() && Key.front() == 'S') {
        std::string word;
        UpToQuote(DropFront(Key, kEntryKeyPrefix), word);
        entryWord_ = HTMLDecode(word);
        entryWordCopy_ = entryWord_;
        entryText1_.clear();
        entryText2_.clear();
        return;
    }
    // In the Symbol family only a key with a capital "S" names a word; any other key names none.
    if (symbol_) return;
    // Diary family: four quoted values, each after a prefix of fixed length.
    std::string* values[] = {&entryWord_, &entryWordCopy_, &entryText1_, &entryText2_};
    std::string_view rest = Key;
    for (std::size_t i = 0; i < 4; ++i) {
        std::string_view after;
        if (!UpToQuote(DropFront(rest, kDiaryValuePrefixes[i]), *values[i], &after)) break;
        rest = TrimLeftView(after);
    }
}

bool THTMLImporter::ReadEntry(int Index, const std::string& Lang) {
    entryWord_.clear();
    entryWordCopy_.clear();
    entryText1_.clear();
    entryText2_.clear();
    language_ = Lang;
    if (Index < 0 || Index >= chapters_.Count()) return false;
    TJournalChapter& entry = chapters_.Items(Index);
    if (entry.Count() == 0) return true;
    ReadEntryName(entry.Markers(0).Key);
    if (OnEntry) OnEntry(entry);

    enum class TSection { None, Description, Analysis };
    TSection section = TSection::None;
    std::string language;
    const int last = entry.Count() - 1;
    for (int i = 1; i < last; ++i) {
        const TJournalComment& marker = entry.Markers(i);
        switch (marker.Kind) {
        case kMarkerSection:
            language = marker.Value;
            section = marker.Key == "DESCRIPTION" ? TSection::Description
                      : marker.Key == "ANALYSIS"  ? TSection::Analysis
                                                  : TSection::None;
            break;
        case kMarkerSubSection: {
            if (language != Lang) break;
            if (entry.Markers(i + 1).Kind == kMarkerSubSectionGo && i + 2 <= last) {
                const TJournalComment& go = entry.Markers(i + 1);
                const TJournalComment& next = entry.Markers(i + 2);
                const int begin = go.Offset + go.Length + 1;
                const std::string text = TrimLineEnds(entry.ReadText(begin, next.Offset - begin));
                if (section == TSection::Description && OnDescriptionText)
                    OnDescriptionText(entry, marker.Key, text);
                else if (section == TSection::Analysis && OnAnalysisText)
                    OnAnalysisText(entry, marker.Key, text);
            }
            ++i;  // the marker after the sub-section start is not interpreted on its own
            break;
        }
        case kMarkerList:
            if (language == Lang && marker.Lines && marker.Lines->Count() > 0 && OnList)
                OnList(entry, marker.Key, *marker.Lines);
            break;
        case kMarkerEntryEnd:
            section = TSection::None;
            break;
        default:
            break;
        }
    }
    return true;
}

}  // namespace journal
