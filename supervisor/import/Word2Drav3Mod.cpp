/*
 * Turns one parsed dream into a journal row plus up to three text rows that carry its JournalID.
 * OpenTables has to come first: it finds the chapter under which WriteDream files the description,
 * and it opens the chapter table that FillAnalysisChapters reads. The flag behind SetUtf8Source
 * steers both StoredText and PlainText, so it must be set before any text is converted.
 */
#include "supervisor/import/Word2Drav3Mod.h"

#include "engine/dataset/SharedTable.h"
#include "engine/dataset/StrataTable.h"
#include "journal/shared/html/HTMLEntities.h"
#include "journal/shared/html/Paragraphs.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/db/Field.h"
#include "platform/db/base/Variant.h"

namespace supervisor {

using platform::Variant;

namespace {

constexpr int kDreamSection = 2;
constexpr int kDescriptionChapter = 1;
constexpr int kAnalysisChapter = 2;

}  // namespace

TWord2Drav3Mod::TWord2Drav3Mod()
    : dreamTable_(engine::MakeSharedTable({.Name = "DreamTable", .File = "Journal.DAT"})),
      textFieldTable_(engine::MakeSharedTable({.Name = "TextFieldTable", .File = "TextField.DAT"})),
      codesTable_(engine::MakeSharedTable({.Name = "CodesTable", .File = "Codes.DAT"})),
      chapterTable_(engine::MakeSharedTable({.Name = "ChapterTable", .File = "Chapter.DAT"})) {}

TWord2Drav3Mod::~TWord2Drav3Mod() = default;

void TWord2Drav3Mod::OpenTables(const std::string& JournalFolder) {
    // Closing first lets a repeated call move open tables to another folder. The codes table is
    // not in this list because FillLanguages opens it from a folder of its own.
    for (engine::TStrataTable* table : {dreamTable_.get(), textFieldTable_.get(), chapterTable_.get()}) {
        table->Close();
        table->SetDatabaseName(JournalFolder);
        table->Open();
    }
    // When this raises, the three tables stay open and descriptionChapterID_ keeps its former
    // value, 0 on a new module.
    if (!chapterTable_->Locate("SectionID;ChapterID",
                               Variant::Array({Variant(kDreamSection), Variant(kDescriptionChapter)}), 0))
        throw platform::Exception(MissingDescriptionChapterMessage);
    descriptionChapterID_ = chapterTable_->FieldByName("MemberID")->AsInteger();
}

void TWord2Drav3Mod::FillLanguages(const std::string& CodesFolder, std::vector<TChoiceItem>& Items) {
    engine::TStrataTable& codes = *codesTable_;
    codes.Close();
    codes.SetDatabaseName(CodesFolder);
    codes.Open();
    try {
        for (codes.First(); !codes.Eof(); codes.Next()) {
            const std::int32_t id = codes.FieldByName("LanguageID")->AsInteger();
            if (id == 0) continue;  // the placeholder row: importing into it would make language 0
            Items.push_back({codes.FieldByName("Language")->AsString(), id});
        }
    } catch (...) {
        // The codes table serves this list alone, so it is closed on the failing path as well;
        // items read before the error stay in Items.
        codes.Close();
        throw;
    }
    codes.Close();
}

void TWord2Drav3Mod::FillAnalysisChapters(std::vector<TChoiceItem>& Items) {
    engine::TStrataTable& chapters = *chapterTable_;
    const std::vector<Variant> analysis = {Variant(kDreamSection), Variant(kAnalysisChapter)};
    // The same pair as lower and upper bound leaves only the rows of section 2, chapter 2. The
    // range must be cancelled on both ways out, or later users of this shared table would still
    // see nothing but these rows.
    chapters.SetRange(analysis, analysis);
    try {
        for (chapters.First(); !chapters.Eof(); chapters.Next())
            Items.push_back({chapters.FieldByName("Member")->AsString(), chapters.FieldByName("MemberID")->AsInteger()});
    } catch (...) {
        chapters.CancelRange();
        throw;
    }
    chapters.CancelRange();
}

std::string TWord2Drav3Mod::StoredText(const std::string& Text) const {
    return journal::TextToEntryHTML(Text, utf8Source_);
}

std::string TWord2Drav3Mod::PlainText(const std::string& Text) const {
    return utf8Source_ ? platform::Utf8ToWin1252(Text, platform::TUnmapped::Transliterate) : Text;
}

void TWord2Drav3Mod::AppendText(std::int32_t JournalID, std::int32_t ChapterID, const std::string& Text) {
    engine::TStrataTable& texts = *textFieldTable_;
    texts.Append();
    texts.FieldByName("JournalID")->SetAsInteger(JournalID);
    texts.FieldByName("ChapterID")->SetAsInteger(ChapterID);
    texts.FieldByName("Description")->SetAsString(Text);
    engine::PostOrCancel(texts);
}

std::int32_t TWord2Drav3Mod::WriteDream(std::int32_t LanguageID, const std::string& Time, platform::TDateTime Date,
                                        const std::string& Title, const std::string& Description,
                                        const std::string& Notes, std::int32_t NotesChapterID) {
    // The conversion comes before the cut, so the limit counts Windows-1252 characters of one byte
    // each. Cutting the UTF-8 text first could split a character, and a title of 80 two-byte
    // letters would shrink to 40.
    const std::string title = PlainText(Title).substr(0, TitleSize);
    const std::string time = PlainText(Time).substr(0, TimeSize);
    const std::string description = StoredText(Description);
    const std::string notes = StoredText(Notes);

    engine::TStrataTable& dreams = *dreamTable_;
    dreams.Insert();
    dreams.FieldByName("JournalType")->SetAsInteger(DreamJournalType);
    dreams.FieldByName("LanguageID")->SetAsInteger(LanguageID);
    dreams.FieldByName("Date")->SetAsDateTime(Date);
    dreams.FieldByName("Time")->SetAsString(time);
    dreams.FieldByName("Title")->SetAsString(title);
    engine::PostOrCancel(dreams);
    // Nothing here sets JournalID, so it is read back once the row is posted; the text rows need
    // it to point at their dream.
    const std::int32_t id = dreams.FieldByName("JournalID")->AsInteger();

    if (!title.empty()) AppendText(id, TitleChapterID, title);
    if (!description.empty()) {
        AppendText(id, descriptionChapterID_, description);
        // This relies on the journal table still standing on the row just inserted; AppendText
        // moves only the text table.
        dreams.Edit();
        dreams.FieldByName("WordCount")->SetAsInteger(journal::CountHTMLWords(description));
        engine::PostOrCancel(dreams);
    }
    if (!notes.empty()) AppendText(id, NotesChapterID, notes);
    return id;
}

}  // namespace supervisor
