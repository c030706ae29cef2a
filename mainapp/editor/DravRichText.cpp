#include "mainapp/editor/DravRichText.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>

#include "mainapp/editor/DravEditMediator.h"
#include "mainapp/editor/DravNavMediator.h"
#include "mainapp/editor/EntryFragment.h"
#include "platform/core/files/FileSystem.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"
#include "platform/ui/html/HTMLView.h"

namespace mainapp::editor {

static_assert(TDravRichText::kMaxPictureBytes == platform::ui::THTMLView::kMaxFileBytes);

namespace {

// What a picture that cannot be read shows: a grey frame with a cross.
QImage MissingPicture() {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter painter(&image);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(0, 0, 31, 31);
    painter.drawLine(0, 0, 31, 31);
    painter.drawLine(0, 31, 31, 0);
    return image;
}

}  // namespace

TDravRichText::TDravRichText(QWidget* parent)
    : QTextEdit(parent), editMediator_(new TDravEditMediator(this)), navMediator_(new TDravNavMediator(this)) {
    editMediator_->SetEditor(this);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setAcceptRichText(true);
    setTabChangesFocus(false);
    QObject::connect(this, &QTextEdit::copyAvailable, this, [this](bool yes) {
        canCopy_ = yes;
        ReportEditState();
    });
    if (QClipboard* clipboard = QApplication::clipboard())
        QObject::connect(clipboard, &QClipboard::dataChanged, this, [this] { ReportEditState(); });
    QObject::connect(document(), &QTextDocument::contentsChanged, this, [this] { loadedIntact_ = false; });
}

TDravRichText::~TDravRichText() = default;

void TDravRichText::SetPictureFolder(const std::string& folder) {
    pictureFolder_ = folder;
    while (!pictureFolder_.empty() && (pictureFolder_.back() == '/' || pictureFolder_.back() == '\\'))
        pictureFolder_.pop_back();
    // Pictures are found anew only by a text read anew.
    loadedIntact_ = false;
    document()->setBaseUrl(QUrl::fromLocalFile(platform::ui::ToQString(pictureFolder_) + "/"));
}

std::string TDravRichText::SaveFragment() const { return WriteEntryFragment(*document()); }

void TDravRichText::LoadFragment(std::string_view text) {
    // The text shown already, in a document nothing changed since it was read, is not read again:
    // reading builds and lays out the whole document, and a search or a refresh that stays on
    // the shown entry loads its text again.
    if (!loadedIntact_ || text != loadedText_) {
        ReadEntryText(*document(), text);
        loadedText_.assign(text);
    }
    ResetDefaultFont();
    moveCursor(QTextCursor::Start);
    document()->clearUndoRedoStacks();
    document()->setModified(false);
    loadedIntact_ = true;
}

void TDravRichText::ClearText() {
    document()->clear();
    ResetDefaultFont();
    document()->clearUndoRedoStacks();
    document()->setModified(false);
}

void TDravRichText::ResetDefaultFont() {
    // A format without properties is the document's default font.
    setCurrentCharFormat(QTextCharFormat());
}

bool TDravRichText::Modified() const { return document()->isModified(); }

void TDravRichText::SetModified(bool modified) { document()->setModified(modified); }

void TDravRichText::ReportEditState() {
    // Only the editor the user works in speaks for the clipboard commands: a load or a clipboard
    // change elsewhere must not switch them while another control has the focus.
    if (!OnEditState || !hasFocus()) return;
    const QClipboard* clipboard = QApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    const bool paste = !isReadOnly() && data != nullptr && (data->hasText() || data->hasHtml());
    OnEditState(canCopy_, paste);
}

bool TDravRichText::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasHtml() || source->hasText();
}

void TDravRichText::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly()) return;
    QTextCursor cursor = textCursor();
    if (source->hasHtml()) {
        // Through the stored form and back: only what a save keeps is pasted.
        QTextDocument scratch;
        scratch.setDefaultFont(document()->defaultFont());
        scratch.setHtml(source->html());
        const std::string fragment = WriteEntryFragment(scratch);
        ReadEntryText(scratch, fragment);
        cursor.insertFragment(QTextDocumentFragment(&scratch));
    } else if (source->hasText()) {
        cursor.insertText(source->text(), QTextCharFormat());
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

std::string TDravRichText::PictureFile(const QUrl& name) const {
    std::string path;
    if (name.isLocalFile())
        path = platform::ui::FromQString(name.toLocalFile());
    else if (name.isRelative())
        path = platform::ui::FromQString(name.path(QUrl::FullyDecoded));
    else
        return {};  // a web address is never fetched
    if (path.empty()) return {};
    if (path.front() != '/') {
        if (pictureFolder_.empty()) return {};
        path = pictureFolder_ + "/" + path;
    }
    // With every link and ".." resolved, the file lies in one of the two picture folders.
    const bool inPictures = !pictureFolder_.empty() && platform::LiesInsideFolder(path, pictureFolder_);
    if (!inPictures && !platform::LiesInsideFolder(path, platform::ui::ResourceFolder())) return {};
    return path;
}

QVariant TDravRichText::loadResource(int type, const QUrl& name) {
    // Anything else a text could name (a style sheet) is refused with an empty value of its kind:
    // on a null value the document would read the file itself, wherever it is and whatever it is.
    if (type == QTextDocument::StyleSheetResource) return QString();
    if (type != QTextDocument::ImageResource) return QByteArray();
    const std::string file = PictureFile(name);
    std::string bytes;
    QImage image;
    // Read on a descriptor opened without waiting and checked to be a regular file: a pipe or a
    // device is refused at once, never waited on.
    if (!file.empty() && platform::ReadRegularFile(file, bytes, kMaxPictureBytes).Ok() &&
        image.loadFromData(QByteArray::fromStdString(bytes)))
        return image;
    return MissingPicture();
}

}  // namespace mainapp::editor
