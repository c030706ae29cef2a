/*
 * Carries a marked-up document from its file into the journal tables. OpenDocument loads it and
 * finds the dreams, ApplySettings tells the reader which parts to expect, and ImportDreams lets
 * the reader's events fill a scratch record that the writer then stores. Prepare must have
 * succeeded before ImportDreams, and ApplySettings belongs after OpenDocument, because terminators
 * are spelled by the encoding and line break of the document loaded at that moment. Scope objects
 * connect the events and hold the table locks, so both are undone on every way out.
 */
#include "supervisor/import/WordWizImport.h"

#include "engine/dataset/StrataTable.h"
#include "journal/shared/html/HTMLEntities.h"
#include "journal/shared/html/Paragraphs.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/StringList.h"

namespace supervisor {

namespace {

// Holds the whole-table locks of the journal table and then the entry-text table, and releases
// them in reverse order however the import ends.
class TImportLocks {
public:
    TImportLocks(engine::TStrataTable& Dreams, engine::TStrataTable& Texts) : dreams_(Dreams), texts_(Texts) {
        dreams_.LockTable();
        try {
            texts_.LockTable();
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the first
            // lock has to be released by hand here.
            Release(dreams_);
            throw;
        }
    }
    ~TImportLocks() {
        Release(texts_);
        Release(dreams_);
    }
    TImportLocks(const TImportLocks&) = delete;
    TImportLocks& operator=(const TImportLocks&) = delete;

private:
    // A failing unlock must not hide the error that ends the import, nor skip the other unlock.
    static void Release(engine::TStrataTable& Table) noexcept {
        // An exception leaving this noexcept function would end the process. Those derived from
        // std::exception go to the application's handler, and others are dropped.
        try {
            Table.UnlockTable();
        } catch (const std::exception& e) {
            platform::HandleApplicationException(e);
        } catch (...) {
        }
    }

    engine::TStrataTable& dreams_;
    engine::TStrataTable& texts_;
};

// Connects the reader's events for the life of the scope.
class TReaderEvents {
public:
    TReaderEvents(TReadModule& Reader, TReadModule::TDreamDateEvent Date, TReadModule::TDreamPartEvent Part)
        : reader_(Reader) {
        reader_.OnDreamDateFound = std::move(Date);
        reader_.OnDreamPartFound = std::move(Part);
    }
    ~TReaderEvents() {
        // The handlers refer to a local of ImportDreams, so a later ParseDream would write into a
        // dead object if they stayed connected. Handlers that were set before this scope are not
        // put back.
        reader_.OnDreamDateFound = nullptr;
        reader_.OnDreamPartFound = nullptr;
    }
    TReaderEvents(const TReaderEvents&) = delete;
    TReaderEvents& operator=(const TReaderEvents&) = delete;

private:
    TReadModule& reader_;
};

// A part's text as one line of the label that names a skipped dream: line breaks and tabs become
// blanks, blanks at either end go, and a UTF-8 document's text is taken to Windows-1252.
std::string PlainLine(const std::string& Text, bool Utf8) {
    std::string line = Utf8 ? platform::Utf8ToWin1252(Text, platform::TUnmapped::Transliterate) : Text;
    for (char& c : line)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    const auto first = line.find_first_not_of(' ');
    // For a text of nothing but blanks, substr would be called with npos and throw.
    if (first == std::string::npos) return {};
    // With two blanks before "Sea" and one behind it, first is 2 and the last letter is at 4, so 3
    // characters are kept.
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

void AddChoices(const std::vector<TChoiceItem>& Items, platform::TStrings& Lines) {
    for (const TChoiceItem& item : Items) Lines.AddObject(item.Text, platform::ObjectFromId(item.ID));
}

}  // namespace

TWordWizImport::TWordWizImport() : reader_(std::make_unique<TReadModule>()) {}

TWordWizImport::~TWordWizImport() = default;

std::string TWordWizImport::DocumentIsUtf16Message(const std::string& FileName) {
    return "The document \"" + FileName +
           "\" is saved as Unicode (UTF-16), which the Wizard cannot read. Please save it again as plain text "
           "(ANSI or UTF-8).";
}

std::string TWordWizImport::ConvertLineBreaks(const std::string& S, const std::string& LineBreak) {
    std::string result = S;
    for (const char* mark : {"^p", "^P"}) {
        // The search goes on behind the inserted break, so replaced text is not scanned again in
        // this pass. In "a^pb" with CR LF the mark is found at 1 and the search resumes at 3, on
        // the "b".
        for (std::size_t at = result.find(mark); at != std::string::npos; at = result.find(mark, at + LineBreak.size()))
            result.replace(at, 2, LineBreak);
    }
    return result;
}

void TWordWizImport::Prepare(const std::string& JournalFolder, const std::string& CodesFolder,
                             std::vector<TChoiceItem>& Languages, std::vector<TChoiceItem>& Chapters) {
    // The old writer goes before the new one opens its tables, and the new one is kept only after
    // all three steps succeed. An exception therefore leaves Prepared() false.
    writer_.reset();
    auto writer = std::make_unique<TWord2Drav3Mod>();
    writer->OpenTables(JournalFolder);
    writer->FillLanguages(CodesFolder, Languages);
    writer->FillAnalysisChapters(Chapters);
    writer_ = std::move(writer);
}

void TWordWizImport::Prepare(const std::string& JournalFolder, const std::string& CodesFolder,
                             platform::TStrings& Languages, platform::TStrings& Chapters) {
    // Filling local lists first leaves the caller's string lists untouched when preparing fails.
    std::vector<TChoiceItem> languages, chapters;
    Prepare(JournalFolder, CodesFolder, languages, chapters);
    AddChoices(languages, Languages);
    AddChoices(chapters, Chapters);
}

std::string TWordWizImport::DocumentForm(const std::string& Typed) const {
    const TDocumentFacts& facts = reader_->Facts();
    // The typed text is taken as Windows-1252. Line breaks can be put in before the conversion
    // because CR and LF are the same bytes in UTF-8.
    const std::string text = ConvertLineBreaks(Typed, facts.LineBreak());
    return facts.Encoding == TDocumentEncoding::Utf8 ? platform::Win1252ToUtf8(text) : text;
}

bool TWordWizImport::OpenDocument(const std::string& FileName, const std::string& Token) {
    // An empty token has to return before CleanLineBreaks, which may rewrite the file.
    if (Token.empty()) return false;
    reader_->CleanLineBreaks(FileName);
    // CleanLineBreaks has loaded the document, so its facts are known here; both this test and
    // DocumentForm below depend on them.
    if (reader_->Facts().Encoding == TDocumentEncoding::Utf16)
        throw platform::Exception(DocumentIsUtf16Message(FileName));
    return reader_->FindDreams(FileName, DocumentForm(Token));
}

void TWordWizImport::ApplySettings(const std::vector<TWizardRow>& Rows, const std::string& DateFormat) {
    // Row 0 sets place 1, and rows beyond the fifth are ignored. With fewer than five rows, the
    // remaining places keep their earlier parts.
    for (std::size_t r = 0; r < Rows.size() && r < static_cast<std::size_t>(TPartsIndex::PlaceCount); ++r) {
        const TWizardRow& row = Rows[r];
        // An unchecked row still takes its place, but the empty terminator makes the reader skip
        // that part.
        reader_->SetPart(static_cast<int>(r) + 1, row.ID, row.Checked ? DocumentForm(row.Terminator) : std::string());
    }
    reader_->SetDateFormat(DateFormat);
}

std::string TWordWizImport::PartToHTML(std::uint8_t PartID, const std::string& Text) {
    // The encoding comes from the reader and not from the writer's flag, so a preview works
    // without a prepared writer.
    const bool utf8 = reader_->Facts().Encoding == TDocumentEncoding::Utf8;
    if (PartID == dpDescription || PartID == dpNotes) return journal::TextToEntryHTML(Text, utf8);
    return journal::EscapeHTMLText(utf8 ? platform::Utf8ToWin1252(Text, platform::TUnmapped::Transliterate) : Text);
}

std::vector<TSkippedDream> TWordWizImport::ImportDreams(int LanguageID, int NotesChapterID,
                                                        const std::function<void(int Done)>& Progress) {
    if (!writer_) throw platform::Exception("Programming error: prepare the import before importing.");
    const bool utf8 = reader_->Facts().Encoding == TDocumentEncoding::Utf8;
    // Set on each import, because the document may have been opened after Prepare created the
    // writer.
    writer_->SetUtf8Source(utf8);
    struct TDream {
        // Starts as an error because an empty date part fires no event; such a dream is then
        // skipped instead of being stored under date 0.
        bool DateError = true;
        platform::TDateTime Date = 0;
        std::string DateText, Time, Title, Description, Notes;
    } dream;
    TReaderEvents events(
        *reader_,
        [&dream](bool DateError, platform::TDateTime Date, const std::string& DateText) {
            dream.DateError = DateError;
            dream.DateText = DateText;
            if (!DateError) dream.Date = Date;
        },
        [&dream](std::uint8_t PartID, const std::string& Text) {
            switch (PartID) {
                case dpTime: dream.Time = Text; break;
                case dpTitle: dream.Title = Text; break;
                case dpDescription: dream.Description = Text; break;
                case dpNotes: dream.Notes = Text; break;
                default: break;
            }
        });
    std::vector<TSkippedDream> skipped;
    TImportLocks locks(writer_->DreamTable(), writer_->TextFieldTable());
    for (int i = 0; i < reader_->DreamCount(); ++i) {
        // The reader fires no event for an empty part, so without this reset a dream lacking notes
        // would be stored with those of an earlier dream.
        dream = TDream();
        reader_->ParseDream(i);
        if (dream.DateError)
            skipped.push_back({i + 1, PlainLine(dream.Title, utf8), PlainLine(dream.DateText, utf8)});
        else
            writer_->WriteDream(LanguageID, dream.Time, dream.Date, dream.Title, dream.Description, dream.Notes,
                                NotesChapterID);
        // Skipped dreams count too, so the last call reports DreamCount.
        if (Progress) Progress(i + 1);
    }
    return skipped;
}

}  // namespace supervisor
