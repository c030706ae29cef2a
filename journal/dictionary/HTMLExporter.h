#pragma once
// The writer of the dictionary exchange file: an ordinary web page whose data lives in HTML
// comments of a fixed form (markers) around the visible headings and texts, so that THTMLImporter
// can find every symbol, its language, its description and its links again.
//
// The file is Windows-1252 text, every line ended by CR LF, written in one pass to a newly created
// file. Values are written as given, without escaping, except the symbol word, which
// WriteSymbolHeading passes through TextToHTML. Every writing operation does nothing while no file
// is open. File errors raise platform::EFileError; the stream is released all the same.

#include <string>

#include "platform/core/text/StringList.h"
#include "platform/core/files/WinFile.h"

namespace journal {

class THTMLExporter {
public:
    THTMLExporter() = default;
    virtual ~THTMLExporter();  // releases a still open file without writing the closing tags
    THTMLExporter(const THTMLExporter&) = delete;
    THTMLExporter& operator=(const THTMLExporter&) = delete;

    // The file Open creates; set it before Open.
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& value) { fileName_ = value; }
    bool IsOpen() const { return file_.IsOpen(); }

    // False, with nothing written, when the file name is empty. Otherwise replaces any file of
    // that name with a new one holding the head and the notice comment, and returns true.
    bool Open(const std::string& Title, const std::string& Generator, const std::string& Author,
              const std::string& AuthorID, const std::string& Description);
    // The sub-section opening: its start marker, the visible heading and the text marker, with no
    // line end after the last marker (the caller appends CR LF and the text).
    std::string SubSectionHeader(const std::string& Title, bool Symbol) const;
    // The section-start marker for language Lang, an empty line, Text and an empty line.
    void BeginSection(const std::string& Text, const std::string& Lang, bool Symbol);
    // The entry-end marker and four empty lines.
    void EndSection(bool Symbol);
    // Writes the closing tags and releases the file (also when writing fails).
    void Close();

protected:
    // Appends Text to the file (no line end added).
    void Write(const std::string& Text);
    void WriteLine(const std::string& Text) { Write(Text + "\r\n"); }

private:
    void Flush();

    std::string fileName_;
    platform::TWinFile file_;
    std::string pending_;  // text written but not yet handed to the file
};

// The Symbol family of the writer: one entry per dictionary word.
class TSymbolHTMLExporter : public THTMLExporter {
public:
    std::string SubSectionHeader(const std::string& Title) const {
        return THTMLExporter::SubSectionHeader(Title, true);
    }
    void BeginSymbol(const std::string& Text, const std::string& Lang) { BeginSection(Text, Lang, true); }
    void EndSymbol() { EndSection(true); }
    // The entry-start marker and the visible heading, both with the word as HTML.
    void WriteSymbolHeading(const std::string& Word);
    // The "Links" sub-section: "See also: " and one anchor per name, names as given; nothing for
    // an empty list.
    void WriteLinks(const platform::TStrings* Links);
};

}  // namespace journal
