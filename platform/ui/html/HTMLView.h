#pragma once
// THTMLView shows HTML pages from files or strings, for the suite's manuals, previews and entry
// pages. It is a QTextBrowser whose own navigation is switched off: a clicked link is reported
// through OnHotSpotClick and the owner decides what to load.
//
// - Page files are read as bytes here: Windows-1252 unless the page declares another charset in
//   its head (utf-8 and the other charsets Qt knows).
// - Images and style sheets of a page are found relative to the page shown, ignoring letter case,
//   and only inside the page's own folder and its subfolders (symbolic links resolved): a page
//   from imported content can never have the view read /dev/zero, a pipe or a user's files. A page
//   loaded from a string without a folder shows no local pictures.
// - Page and picture files are read only when they are regular files of at most kMaxFileBytes
//   bytes, opened without blocking: a device or pipe is refused at once, never read or waited on.
// - A page file that is missing or unreadable shows a short text naming the file instead.
// - The default font (name, size, colour), the font of preformatted text ("Courier New") and the
//   background, text and link colours apply to every page loaded afterwards; Reload shows the
//   page again with new defaults.
// - Printing goes through QPrinter with margins in centimetres on every side.

#include <QColor>
#include <QTextBrowser>

#include <cstdint>
#include <functional>
#include <string>

class QPrinter;

namespace platform::ui {

// The error of a print with no printer: where a window's File menu has Printer Setup.
inline constexpr const char* SNoPrinter =
    "No printer is installed. Choose a printer, or printing to a file, under File > Printer Setup.";

class THTMLView : public QTextBrowser {
public:
    explicit THTMLView(QWidget* parent = nullptr);

    // The largest page, picture or style sheet read: far beyond any the suite shows.
    static constexpr std::int64_t kMaxFileBytes = std::int64_t{64} * 1024 * 1024;

    // Shows the page in FileName (Windows-1252 path). Returns false when the file is missing or
    // unreadable; the view then shows a text that names the file. Anchor, when given, is scrolled to.
    bool LoadFromFile(const std::string& FileName, const std::string& Anchor = {});
    // Shows Html (Windows-1252 bytes, or the charset the text declares); pictures and relative
    // links are taken from BaseFolder.
    void LoadFromString(const std::string& Html, const std::string& BaseFolder = {});
    // Shows the current page again, with the present defaults.
    void Reload();
    // Scrolls to the anchor NAME of the page shown.
    void ScrollToAnchor(const std::string& Name);

    // The file shown (on-disk spelling), empty for a page loaded from a string or before any.
    const std::string& CurrentFile() const { return currentFile_; }

    // The full file name a link of the page shown names (anchor removed, on-disk spelling). With
    // ConfineLinks, a link that leads out of the page's folder gives "".
    std::string ExpandLink(const std::string& Link) const;
    // Test hook: for pages of imported content, their links stay inside their own folder. Off by
    // default.
    void SetConfineLinks(bool value) { confineLinks_ = value; }

    // Whether pictures are shown. Off for pages whose pictures nobody chose (dictionary
    // explanations, imported texts): no picture of such a page is read at all. On by default.
    bool LoadImages() const { return loadImages_; }  // test hook
    void SetLoadImages(bool value) { loadImages_ = value; }

    // Prints the page shown, pages FromPage to ToPage (1-based; clipped to the document), on
    // Printer with the print margins. Returns false, with Error set in the system's words, when
    // there is no printer (SNoPrinter) or the printing failed. A PDF file it makes is 0600.
    bool Print(QPrinter& Printer, int FromPage, int ToPage, std::string& Error);

    const std::string& DefaultFontName() const { return fontName_; }
    void SetDefaultFontName(const std::string& value);
    int DefaultFontSize() const { return fontSize_; }
    void SetDefaultFontSize(int value);
    QColor DefaultFontColor() const { return fontColor_; }  // test hook
    void SetDefaultFontColor(const QColor& value);
    const std::string& PreFontName() const { return preFontName_; }  // test hook
    void SetPreFontName(const std::string& value);
    QColor DefaultBackground() const { return background_; }  // test hook
    void SetDefaultBackground(const QColor& value);
    QColor LinkColor() const { return linkColor_; }  // test hook
    void SetLinkColor(const QColor& value);

    // Called with the link as written in the page (Windows-1252) when the user clicks it.
    std::function<void(const std::string& Url)> OnHotSpotClick;

    // The text of a page file decoded as the view reads it: Windows-1252 unless the head declares
    // a charset.
    static QString DecodePage(const std::string& Bytes);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void ApplyDefaults();
    void ShowText(const QString& html);

    std::string currentFile_;
    std::string baseFolder_;  // ends with "/" when set
    std::string fontName_ = "Times New Roman";
    int fontSize_ = 10;
    QColor fontColor_ = Qt::black;
    std::string preFontName_ = "Courier New";
    QColor background_ = Qt::white;
    QColor linkColor_ = Qt::blue;
    double printMargin_ = 2.0;  // the print margins in centimetres, the same on every side
    bool confineLinks_ = false;
    bool loadImages_ = true;
};

}  // namespace platform::ui
