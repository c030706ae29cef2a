#include "platform/ui/html/HTMLView.h"

#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPalette>
#include <QPrinter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextDocument>
#include <QUrl>

#include <cctype>
#include <memory>

#include "platform/core/CodePage.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/ui/CurrentPrinter.h"
#include "platform/ui/html/HTMLLinks.h"
#include "platform/ui/QtText.h"

namespace platform::ui {

namespace {

// How far into a page a charset declaration is looked for.
constexpr std::size_t kHeadBytes = 4096;

// The charset a page declares in its head ("charset=..." of a META tag), lower case; "" when none.
std::string DeclaredCharset(const std::string& Bytes) {
    std::string head = platform::AnsiLowerCase(Bytes.substr(0, kHeadBytes));
    const std::size_t body = head.find("<body");
    if (body != std::string::npos) head.resize(body);
    const std::size_t at = head.find("charset=");
    if (at == std::string::npos) return {};
    std::size_t start = at + 8;
    while (start < head.size() && (head[start] == '"' || head[start] == '\'' || head[start] == ' ')) ++start;
    std::size_t end = start;
    while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' ||
                                 head[end] == '_' || head[end] == ':' || head[end] == '.'))
        ++end;
    return head.substr(start, end - start);
}

// Reads a whole regular file of at most THTMLView::kMaxFileBytes; false when it is no such file or
// cannot be read.
bool ReadFileBytes(const std::string& FileName, std::string& Bytes) {
    return platform::ReadRegularFile(FileName, Bytes, THTMLView::kMaxFileBytes).Ok();
}

// A short page that says why nothing else is shown.
QString NoticePage(const std::string& Heading, const std::string& FileName) {
    return "<html><body><h3>" + ToQString(Heading).toHtmlEscaped() + "</h3><p>" +
           ToQString(FileName).toHtmlEscaped() + "</p></body></html>";
}

}  // namespace

THTMLView::THTMLView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (!OnHotSpotClick) return;
        QString text;
        if (url.isRelative()) {
            // A path link as the page wrote it, so file names with blanks stay file names.
            text = url.path(QUrl::FullyDecoded);
            if (url.hasQuery()) text += "?" + url.query(QUrl::FullyDecoded);
            if (url.hasFragment()) text += "#" + url.fragment(QUrl::FullyDecoded);
        } else {
            text = url.toString(QUrl::FullyEncoded);
        }
        OnHotSpotClick(FromQString(text));
    });
    ApplyDefaults();
}

QString THTMLView::DecodePage(const std::string& Bytes) {
    const std::string charset = DeclaredCharset(Bytes);
    if (charset == "utf-8" || charset == "utf8") return QString::fromUtf8(Bytes.data(), qsizetype(Bytes.size()));
    const bool western = charset.empty() || charset == "windows-1252" || charset == "iso-8859-1" ||
                         charset == "latin1" || charset == "us-ascii" || charset == "ascii" || charset == "cp1252";
    if (!western) {
        QStringDecoder decoder(charset.c_str());
        if (decoder.isValid()) return decoder.decode(QByteArrayView(Bytes.data(), qsizetype(Bytes.size())));
    }
    return ToQString(Bytes);
}

bool THTMLView::LoadFromFile(const std::string& FileName, const std::string& Anchor) {
    const std::string path = ExpandPageFile(FileName);
    currentFile_ = path;
    baseFolder_ = platform::ExtractFilePath(path);
    if (!platform::FileExists(path)) {
        ShowText(NoticePage("The page was not found:", FileName));
        return false;
    }
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) {
        ShowText(NoticePage("The page could not be read:", FileName));
        return false;
    }
    ShowText(DecodePage(bytes));
    if (!Anchor.empty()) ScrollToAnchor(Anchor);
    return true;
}

void THTMLView::LoadFromString(const std::string& Html, const std::string& BaseFolder) {
    currentFile_.clear();
    baseFolder_ = BaseFolder.empty() ? std::string() : platform::IncludeTrailingPathDelimiter(BaseFolder);
    ShowText(DecodePage(Html));
}

void THTMLView::Reload() {
    ApplyDefaults();
    if (!currentFile_.empty()) {
        const int position = verticalScrollBar() ? verticalScrollBar()->value() : 0;
        LoadFromFile(currentFile_);
        if (verticalScrollBar()) verticalScrollBar()->setValue(position);
    } else {
        const QString html = toHtml();
        ShowText(html);
    }
}

void THTMLView::ScrollToAnchor(const std::string& Name) { scrollToAnchor(ToQString(Name)); }

std::string THTMLView::ExpandLink(const std::string& Link) const {
    const std::string page = currentFile_.empty() ? baseFolder_ : currentFile_;
    const std::string file = platform::ui::ExpandLink(Link, page.empty() ? std::string("./") : page);
    if (confineLinks_ && (baseFolder_.empty() || !platform::LiesInsideFolder(file, baseFolder_))) return {};
    return file;
}

void THTMLView::ShowText(const QString& html) {
    ApplyDefaults();
    setHtml(html);
}

void THTMLView::ApplyDefaults() {
    QFont font(ToQString(fontName_));
    font.setPointSize(fontSize_ > 0 ? fontSize_ : 10);
    document()->setDefaultFont(font);
    document()->setDefaultStyleSheet(
        QString("body { color: %1; } a { color: %2; } pre, tt, code, kbd, samp { font-family: \"%3\"; }")
            .arg(fontColor_.name(), linkColor_.name(), ToQString(preFontName_)));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, background_);
    colours.setColor(QPalette::Text, fontColor_);
    colours.setColor(QPalette::Link, linkColor_);
    setPalette(colours);
}

void THTMLView::SetDefaultFontName(const std::string& value) {
    fontName_ = value;
    ApplyDefaults();
}
void THTMLView::SetDefaultFontSize(int value) {
    fontSize_ = value;
    ApplyDefaults();
}
void THTMLView::SetDefaultFontColor(const QColor& value) {
    fontColor_ = value;
    ApplyDefaults();
}
void THTMLView::SetPreFontName(const std::string& value) {
    preFontName_ = value;
    ApplyDefaults();
}
void THTMLView::SetDefaultBackground(const QColor& value) {
    background_ = value;
    ApplyDefaults();
}
void THTMLView::SetLinkColor(const QColor& value) {
    linkColor_ = value;
    ApplyDefaults();
}

QVariant THTMLView::loadResource(int type, const QUrl& name) {
    // A refusal is an empty value of the kind asked for, never a null variant: on a null one the
    // document would read the file itself, wherever it is and whatever it is.
    const auto refused = [type]() -> QVariant {
        switch (type) {
            case QTextDocument::ImageResource: return QImage();
            case QTextDocument::StyleSheetResource: return QString();
            default: return QByteArray();
        }
    };
    if (type == QTextDocument::ImageResource && !loadImages_) return refused();
    std::string path;
    if (name.isLocalFile())
        path = FromQString(name.toLocalFile());
    else if (name.isRelative())
        path = FromQString(name.path(QUrl::FullyDecoded));
    else
        return {};  // web addresses stay unloaded; data: pictures are the document's own affair
    // Only what lies in the page's own folder: no page can name a device, a pipe or a file of the
    // user's elsewhere as its picture.
    if (path.empty() || baseFolder_.empty()) return refused();
    if (path.front() != '/') path = baseFolder_ + path;
    const std::string file = ExpandPageFile(path);
    if (!platform::FileExists(file) || !platform::LiesInsideFolder(file, baseFolder_)) return refused();
    std::string bytes;
    if (!ReadFileBytes(file, bytes)) return refused();
    switch (type) {
        case QTextDocument::ImageResource: {
            QImage image;
            if (!image.loadFromData(QByteArray::fromStdString(bytes))) return refused();
            return image;
        }
        case QTextDocument::StyleSheetResource:
            return DecodePage(bytes);
        default:
            return QByteArray::fromStdString(bytes);
    }
}

bool THTMLView::Print(QPrinter& Printer, int FromPage, int ToPage, std::string& Error) {
    Error.clear();
    if (!PrinterChosen(Printer)) {
        Error = SNoPrinter;
        return false;
    }
    if (Printer.outputFormat() == QPrinter::PdfFormat) {
        // A new PDF file is the user's alone, as every file holding journal text; one that is
        // already there is replaced and keeps its mode.
        const platform::TFileStatus created = platform::CreateNewFile(FromQString(Printer.outputFileName()));
        if (created.Failed() && created.Kind() != platform::TFileErrorKind::AlreadyExists) {
            Error = created.Message();
            return false;
        }
    }
    const double mm = printMargin_ * 10.0;
    Printer.setPageMargins(QMarginsF(mm, mm, mm, mm), QPageLayout::Millimeter);
    Printer.setFromTo(FromPage, ToPage);
    // Cloned with the view as parent, so pictures not yet shown still load through the view.
    std::unique_ptr<QTextDocument> copy(document()->clone(this));
    copy->print(&Printer);
    if (Printer.printerState() == QPrinter::Error || Printer.printerState() == QPrinter::Aborted) {
        Error = "The page could not be printed.";
        return false;
    }
    return true;
}

}  // namespace platform::ui
