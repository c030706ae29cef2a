#pragma once
// TShellHTMLModify reads an HTML file's document properties: its title and its META author,
// description and keywords.
//
// Only the head of the file is looked at (at most its first 4,095 bytes), so a page of any size
// costs one small read. The values are taken as they stand in the file: titles and META contents
// are not decoded. The manual viewer derives its contents-link collector from this class and uses
// the same tag finder.

#include "journal/shared/html/PTagSearch.h"

#include <string>

namespace journal {

class TShellHTMLModify {
public:
    TShellHTMLModify();
    virtual ~TShellHTMLModify();
    TShellHTMLModify(const TShellHTMLModify&) = delete;
    TShellHTMLModify& operator=(const TShellHTMLModify&) = delete;

    // Empties Title, MetaAuthor, MetaDescription and MetaKeywords, then fills them from the head of
    // FileName: META tags whose NAME is AUTHOR, DESCRIPTION or KEYWORDS (any letter case) and whose
    // NAME and CONTENT are both non-empty without their quotes (a later one overwrites an earlier
    // one), and the raw text between <TITLE> and its closing tag when that closing tag lies within
    // the head. The walk stops at the BODY tag. A missing file leaves everything empty; a file that
    // exists but cannot be opened or read raises platform::EInOutError.
    void ReadProperties();

    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& value) { fileName_ = value; }
    const std::string& MetaAuthor() const { return metaAuthor_; }
    void SetMetaAuthor(const std::string& value) { metaAuthor_ = value; }
    const std::string& MetaDescription() const { return metaDescription_; }
    void SetMetaDescription(const std::string& value) { metaDescription_ = value; }
    const std::string& MetaKeywords() const { return metaKeywords_; }
    void SetMetaKeywords(const std::string& value) { metaKeywords_ = value; }
    const std::string& ReportFileName() const { return reportFileName_; }
    void SetReportFileName(const std::string& value) { reportFileName_ = value; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& value) { title_ = value; }

    // How many bytes of a file are examined at most, the last of them taken by the terminating NUL.
    static constexpr int kHeadSize = 4096;

protected:
    // The tag finder, for descendants that walk the tags of a page themselves.
    TPTagSearch& TagSearch() { return tagSearch_; }

    // Reads the head of FileName (at most kHeadSize - 1 bytes, and one byte less than a shorter
    // file holds) into Head. Returns false when the file does not exist; raises
    // platform::EInOutError when it exists but cannot be opened or read.
    bool ReadHead(std::string& Head) const;

private:
    // Walks the tags of Head (NUL-terminated) and fills the properties.
    void ParseHead(const std::string& Head);

    std::string fileName_;
    std::string metaAuthor_;
    std::string metaDescription_;
    std::string metaKeywords_;
    std::string reportFileName_;
    std::string title_;
    TPTagSearch tagSearch_;
};

}  // namespace journal
