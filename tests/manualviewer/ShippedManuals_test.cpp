// The manuals in the program folder, read by the real tree builder and checked for the page
// rules the viewer relies on: a TITLE in the head, links that resolve with their exact spelling,
// and plain ASCII.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "journal/shared/html/ShellHTMLModify.h"
#include "manualviewer/HelpState.h"
#include "tests/support/ReadFile.h"

using namespace manualviewer;

namespace {

// Checks the manuals of the program folder twice: once as the tree the viewer builds from them,
// once page by page as raw text. The first test counts the pages under each root node. The second
// takes the sorted list of .html files, checks the bytes and the title of each, then follows its
// HREF and SRC targets through the folders on disk. Both start from this folder and only read it.
const std::string kManualFolder = std::string(DRAVONA_DIST_DIR) + "/Manual/";

// Answers an empty list when the folder is missing, which the caller's ASSERT reports, where the
// iterator would throw. Directory order is unspecified, so sorting keeps the order of failures
// stable.
std::vector<std::string> Pages() {
    std::vector<std::string> pages;
    if (!std::filesystem::is_directory(kManualFolder)) return pages;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kManualFolder))
        if (entry.is_regular_file() && entry.path().extension() == ".html") pages.push_back(entry.path().string());
    std::sort(pages.begin(), pages.end());
    return pages;
}

using testsupport::ReadFile;

TEST(ShippedManuals, FourTitledManualsEachWithPages) {
    TNodeList nodes;
    THelpState().Build(kManualFolder, nodes);
    std::vector<int> pages;
    for (const auto& item : nodes.Items()) {
        if (item->Parent < 0) {
            EXPECT_FALSE(item->Text.empty()) << item->Info->FileName;
            pages.push_back(0);
        } else {
            EXPECT_FALSE(item->Text.empty()) << item->Info->FileName;
            // Counts for the manual seen last, so this relies on the list placing a manual before
            // its pages.
            ++pages.back();
        }
    }
    ASSERT_EQ(pages.size(), 4u);
    for (int count : pages) EXPECT_GT(count, 0);
}

TEST(ShippedManuals, EveryPageIsTitledAsciiAndLinksResolveExactly) {
    const std::vector<std::string> pages = Pages();
    ASSERT_FALSE(pages.empty());
    // The blanks allowed around = let a spaced reference match too, so that the check below can
    // report it. The second capture is the target between the quotes.
    const QRegularExpression reference(R"re((HREF|SRC)\s*=\s*"([^"]*)")re", QRegularExpression::CaseInsensitiveOption);
    for (const std::string& page : pages) {
        const std::string text = ReadFile(page);
        // Unsigned matters: as a signed char, a byte from 0x80 up would be negative and pass the
        // first check.
        for (unsigned char c : text) {
            ASSERT_LT(c, 0x80) << page << " holds a byte outside ASCII";
            ASSERT_TRUE(c >= 0x20 || c == '\r' || c == '\n' || c == '\t') << page << " holds a control byte";
        }
        journal::TShellHTMLModify reader;
        reader.SetFileName(page);
        reader.ReadProperties();
        EXPECT_FALSE(reader.Title().empty()) << page << ": no TITLE within the first 4,095 bytes";
        EXPECT_EQ(reader.Title().find_first_of("&\r\n<"), std::string::npos) << page << ": " << reader.Title();
        // A page without "<BODY" fails here too, since npos is larger than 4095.
        EXPECT_LT(text.find("<BODY"), 4095u) << page;
        EXPECT_EQ(text.find("HREFLANG"), std::string::npos) << page;
        const std::filesystem::path folder = std::filesystem::path(page).parent_path();
        const bool index = std::filesystem::path(page).filename() == "Index.html";
        for (auto it = reference.globalMatch(QString::fromLatin1(text)); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const std::string whole = match.captured(0).toStdString();
            const std::string target = match.captured(2).toStdString();
            EXPECT_EQ(whole.find(' '), std::string::npos) << page << ": blanks around = in " << whole;
            if (target.rfind("http:", 0) == 0 || target.rfind("https:", 0) == 0 || target.rfind("mailto:", 0) == 0)
                continue;
            if (index) {
                EXPECT_EQ(target.find('#'), std::string::npos) << page << ": " << target;
                EXPECT_EQ(target.find(".."), std::string::npos) << page << ": " << target;
            }
            // "Page.html#part" leaves "Page.html"; "#part" leaves nothing, as it points into the
            // same page.
            const std::string file = target.substr(0, target.find('#'));
            if (file.empty()) continue;
            // Exact spelling: every level must be listed under that name.
            std::filesystem::path at = folder;
            bool found = true;
            // From Dravona, "../Tessaly/Index.html" steps up to Manual, then looks for "Tessaly"
            // and "Index.html" among the listed names. Comparing names catches wrong case even on
            // a file system that ignores it. A "." part is never listed, so "./Page.html" counts
            // as not found.
            for (const auto& part : std::filesystem::path(file)) {
                if (part == "..") {
                    at = at.parent_path();
                    continue;
                }
                bool listed = false;
                if (std::filesystem::is_directory(at))
                    for (const auto& entry : std::filesystem::directory_iterator(at))
                        if (entry.path().filename() == part) listed = true;
                found = found && listed;
                at /= part;
            }
            EXPECT_TRUE(found) << page << " links " << target << ", which is not there in that spelling";
        }
    }
}

}  // namespace
