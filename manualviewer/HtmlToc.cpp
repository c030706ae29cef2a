/*
 * Reads the start page, then each existing page it links to, through one shared links_ object,
 * filling the walker's fields before OnFound is called.
 */
#include "manualviewer/HtmlToc.h"

#include "platform/core/Exceptions.h"

namespace manualviewer {

void THtmlToc::Execute(const std::string& StartFile) {
    const std::string start = DiskSpelling(StartFile);
    Visit(start, 0);
    // The targets are collected before the loop, because each Visit points links_ at another page.
    platform::TStringList links;
    platform::TStringList missing;
    links_.SetFileName(start);
    links_.GetLinks(links, missing);
    for (int i = 0; i < links.Count(); ++i) Visit(links.Strings(i), 1);
}

void THtmlToc::Visit(const std::string& File, int Level) {
    links_.SetFileName(File);
    try {
        links_.ReadProperties();
    } catch (const platform::EInOutError& e) {
        // The message gains the file name.
        throw platform::EInOutError("Cannot read the page " + File + ": " + e.Message());
    }
    linkFile_ = File;
    description_ = links_.MetaDescription();
    keywords_ = links_.MetaKeywords();
    title_ = links_.Title();
    level_ = Level;
    DoFound();
}

void THtmlToc::DoFound() {
    if (OnFound) OnFound(*this);
}

}  // namespace manualviewer
