#pragma once
// TWord2Drav3Mod: stores the dreams the import wizard has read, in the shape the main program
// gives a new dream: a journal row (journal type 1, date, time, title, language), the title as a
// text row of chapter -10, the description in the dream-description chapter with its word count
// on the journal row, and the notes in the analysis chapter the user chose. It also supplies the
// wizard's two choice lists, the languages and the analysis chapters. The word index is left
// alone: the main program's "Rebuild Search Index" brings the dreams into it.
//
// Texts arrive as the document holds them, in its encoding (SetUtf8Source). Title and time stay
// plain text in Windows-1252 (characters it lacks in their closest form); description and notes
// are stored as the editor's HTML (journal::TextToEntryHTML), so the rest of the system reads
// them as it reads an edited dream; their line breaks survive and "<" or "&" cannot garble them.
// The word count is journal::CountHTMLWords of the stored description, as the word index counts.
//
// The tables stay open until the module goes. Engine errors while a row is written reach the
// caller; rows posted before stay.

#include "platform/core/time/DateTime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class TStrataTable;
}

namespace supervisor {

// A row of one of the wizard's choice lists: what the user sees and the ID it stands for.
struct TChoiceItem {
    std::string Text;
    std::int32_t ID = 0;
    bool operator==(const TChoiceItem&) const = default;
};

class TWord2Drav3Mod {
public:
    static constexpr const char* MissingDescriptionChapterMessage = "Missing default value for Dream Description chapter";
    // The journal type of a dream and the chapter of an entry's title row.
    static constexpr int DreamJournalType = 1;
    static constexpr int TitleChapterID = -10;
    static constexpr int TitleSize = 80;
    static constexpr int TimeSize = 15;

    TWord2Drav3Mod();
    ~TWord2Drav3Mod();
    TWord2Drav3Mod(const TWord2Drav3Mod&) = delete;
    TWord2Drav3Mod& operator=(const TWord2Drav3Mod&) = delete;

    // Opens Journal.DAT, TextField.DAT and Chapter.DAT of JournalFolder (15 lock retries 100 ms
    // apart) and finds the dream-description chapter (section 2, chapter 1). Raises
    // platform::Exception MissingDescriptionChapterMessage when there is none.
    void OpenTables(const std::string& JournalFolder);

    // The languages of Codes.DAT in CodesFolder, in table order, each with its LanguageID. The
    // table's placeholder row of ID 0 is no language and is left out.
    void FillLanguages(const std::string& CodesFolder, std::vector<TChoiceItem>& Items);
    // The analysis chapters (section 2, chapter 2) in their order, each with its MemberID.
    // REQUIRES: OpenTables has succeeded.
    void FillAnalysisChapters(std::vector<TChoiceItem>& Items);

    // Whether the texts handed to WriteDream are UTF-8 (else Windows-1252).
    void SetUtf8Source(bool Value) { utf8Source_ = Value; }

    // Writes one dream and returns its JournalID. Empty Title, Description or Notes write no
    // text row; without a description (nothing but blanks and line breaks counts as none) the
    // word count stays empty. Title is cut to 80 characters (the title row too), Time to 15.
    // REQUIRES: OpenTables has succeeded.
    std::int32_t WriteDream(std::int32_t LanguageID, const std::string& Time, platform::TDateTime Date,
                            const std::string& Title, const std::string& Description, const std::string& Notes,
                            std::int32_t NotesChapterID);

    // The form description and notes are stored in (what the wizard's preview shows).
    std::string StoredText(const std::string& Text) const;
    // The form title and time are stored in, before the field's size limit.
    std::string PlainText(const std::string& Text) const;

    std::int32_t DescriptionChapterID() const { return descriptionChapterID_; }
    engine::TStrataTable& DreamTable() { return *dreamTable_; }
    engine::TStrataTable& TextFieldTable() { return *textFieldTable_; }
    engine::TStrataTable& ChapterTable() { return *chapterTable_; }

private:
    void AppendText(std::int32_t JournalID, std::int32_t ChapterID, const std::string& Text);

    std::unique_ptr<engine::TStrataTable> dreamTable_;
    std::unique_ptr<engine::TStrataTable> textFieldTable_;
    std::unique_ptr<engine::TStrataTable> codesTable_;
    std::unique_ptr<engine::TStrataTable> chapterTable_;
    std::int32_t descriptionChapterID_ = 0;  // MemberID of the dream-description chapter
    bool utf8Source_ = false;
};

}  // namespace supervisor
