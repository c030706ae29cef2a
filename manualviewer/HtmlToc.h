#pragma once
// THtmlToc walks one manual: its start page and, one level deep, the pages the start page links
// to, in the order of their first links. For every page it visits it sets the page's values
// (file, TITLE, META description and keywords, level) and calls OnFound. Links that do not name
// an existing file are left out; the links of the linked pages are not followed.

#include <functional>
#include <string>

#include "manualviewer/FileLinks.h"

namespace manualviewer {

class THtmlToc {
public:
    THtmlToc() = default;
    virtual ~THtmlToc() = default;
    THtmlToc(const THtmlToc&) = delete;
    THtmlToc& operator=(const THtmlToc&) = delete;

    // Visits StartFile (level 0), then every existing page it links to (level 1), calling
    // DoFound once for each. A page that exists but cannot be read raises platform::EInOutError;
    // the pages visited before it have been reported.
    void Execute(const std::string& StartFile);

    // The values of the page last visited. Title, description and keywords are read from the
    // page's first 4,095 bytes as they stand; a missing page leaves them empty.
    const std::string& Description() const { return description_; }
    void SetDescription(const std::string& value) { description_ = value; }
    const std::string& Keywords() const { return keywords_; }
    void SetKeywords(const std::string& value) { keywords_ = value; }
    const std::string& LinkFile() const { return linkFile_; }
    void SetLinkFile(const std::string& value) { linkFile_ = value; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& value) { title_ = value; }
    // 0 for the start page, 1 for a page linked from it.
    int Level() const { return level_; }

    // Called once per visited page, with this walker as sender.
    std::function<void(THtmlToc& Sender)> OnFound;

protected:
    virtual void DoFound();

private:
    void Visit(const std::string& File, int Level);

    std::string description_;
    std::string keywords_;
    std::string linkFile_;
    std::string title_;
    int level_ = 0;
    TFileLinks links_;
};

}  // namespace manualviewer
