/*
 * Writes a web page whose marker comments let its entries be imported again. Open creates the file
 * and its head, the section and symbol methods add entries, and Close ends the page. All text
 * passes through Write into one buffer, which Flush hands to the file in large pieces, so the end
 * of the page reaches the file only when Close is called.
 */
#include "journal/dictionary/HTMLExporter.h"

#include "journal/shared/html/HTMLEntities.h"
#include "platform/core/files/FileError.h"
#include "platform/core/files/FileSystem.h"

namespace journal {

namespace {

constexpr const char* kCrLf = "\r\n";
// Text is handed to the file in pieces of about this size.
constexpr std::size_t kFlushSize = 64 * 1024;

const char* FamilyName(bool Symbol) { return Symbol ? "Symbol" : "Diary"; }

}  // namespace

THTMLExporter::~THTMLExporter() = default;

bool THTMLExporter::Open(const std::string& Title, const std::string& Generator,
                         const std::string& Author, const std::string& AuthorID,
                         const std::string& Description) {
    if (fileName_.empty()) return false;
    if (file_.IsOpen()) file_.Close();
    // Drops what an earlier, unclosed page left behind, which would otherwise land at the top of
    // the new file.
    pending_.clear();
    if (platform::FileExists(fileName_)) platform::CheckFile(platform::DeleteFile(fileName_));
    platform::CheckFile(file_.Create(fileName_));
    WriteLine("<HTML>");
    WriteLine("<HEAD>");
    WriteLine("<TITLE>" + Title + "</TITLE>");
    WriteLine("<META NAME=\"Generator\" CONTENT=\"" + Generator + "\">");
    WriteLine("<META NAME=\"Author\" CONTENT=\"" + Author + "\">");
    WriteLine("<META NAME=\"AuthorID\" CONTENT=\"" + AuthorID + "\">");
    WriteLine("<META NAME=\"Description\" CONTENT=\"" + Description + "\">");
    WriteLine("</HEAD>");
    WriteLine("");
    WriteLine("<BODY>");
    WriteLine("");
    WriteLine("<!-- This is an automatically generated document. Leave all comments");
    WriteLine("     starting with \"Diary:\" or \"Symbol:\" where they are. Their existance");
    WriteLine("     as well as their exact location is vital for having diary software");
    WriteLine("     import data from this document -->");
    WriteLine("");
    return true;
}

std::string THTMLExporter::SubSectionHeader(const std::string& Title, bool Symbol) const {
    const std::string family = FamilyName(Symbol);
    // The importer takes the text between the last marker and the next one, so the heading has to
    // stand before that marker or it would be imported as part of the text.
    return "<!-- " + family + ": SubSectionStart=\"" + Title + "\" -->" + kCrLf + "<H3>" + Title +
           "</H3>" + kCrLf + "<!-- " + family + ": SubSectionGo -->";
}

void THTMLExporter::BeginSection(const std::string& Text, const std::string& Lang, bool Symbol) {
    WriteLine(std::string("<!-- ") + FamilyName(Symbol) + ": SectionStart=\"Description\" Lang=\"" +
              Lang + "\" -->");
    WriteLine("");
    WriteLine(Text);
    WriteLine("");
}

void THTMLExporter::EndSection(bool Symbol) {
    // The space after SymbolEnd counts: the importer finds it at position 10 and treats anything
    // above 9 as an end, while the equals sign of SymbolID sits at 9 and marks a start.
    WriteLine(Symbol ? "<!-- Symbol: SymbolEnd -->" : "<!-- Diary: JournalEntryEnd -->");
    for (int i = 0; i < 4; ++i) WriteLine("");
}

void THTMLExporter::Close() {
    if (!file_.IsOpen()) return;
    try {
        WriteLine("</BODY>");
        WriteLine("</HTML>");
        Flush();
    } catch (...) {
        // After a failure the unwritten text is given up and the file released before the error
        // goes on, so a second Close does nothing.
        pending_.clear();
        file_.Close();
        throw;
    }
    file_.Close();
}

void THTMLExporter::Write(const std::string& Text) {
    if (!file_.IsOpen()) return;
    pending_ += Text;
    if (pending_.size() >= kFlushSize) Flush();
}

void THTMLExporter::Flush() {
    if (pending_.empty()) return;
    const platform::TFileStatus status = file_.Write(pending_.data(), pending_.size());
    // Emptied before the status is checked, so a piece that failed is not written again by a later
    // flush.
    pending_.clear();
    platform::CheckFile(status);
}

void TSymbolHTMLExporter::WriteSymbolHeading(const std::string& Word) {
    // The word stands inside quotes in both lines, where a raw quote would end it early; the
    // importer decodes it again.
    const std::string html = TextToHTML(Word);
    WriteLine("<!-- Symbol: SymbolID=\"" + html + "\" -->");
    WriteLine("<H2><A name=\"" + html + "\">" + html + "</A></H2>");
}

void TSymbolHTMLExporter::WriteLinks(const platform::TStrings* Links) {
    if (Links == nullptr || Links->Count() == 0) return;
    WriteLine("<!-- Symbol: SubSectionStart=\"Links\" -->");
    WriteLine("<P>");
    WriteLine("<!-- Symbol: SubSectionGo -->");
    std::string line = "See also: ";
    for (int i = 0; i < Links->Count(); ++i) {
        if (i > 0) line += ", ";
        const std::string name = Links->Strings(i);
        // Names are not converted here, so a link meets the anchor made by WriteSymbolHeading only
        // if the name is already in the same HTML form.
        line += "<A href=\"#" + name + "\">" + name + "</A>";
    }
    WriteLine(line);
}

}  // namespace journal
