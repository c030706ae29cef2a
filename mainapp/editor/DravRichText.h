#pragma once
// TDravRichText: the editor of the journal's texts (the dream description, analysis and diary
// editors). A QTextEdit that wraps at the widget's width and scrolls vertically only, whose
// content is stored as the entry fragment (EntryFragment.h). It owns its two mediators: the
// edit mediator moves its text to and from the entry-text table, the navigation mediator
// mirrors its serial control's chapters in a table of contents.
//
// What holds:
// - Loading or clearing resets the character format to the default font and empties the undo
//   stack: Ctrl+Z never brings back another entry's text.
// - Paste keeps only what the fragment stores: HTML goes through writer and reader, plain text
//   stays plain; anything else (a bare picture) is not pasted.
// - Relative picture names resolve in the picture folder; a missing picture shows a
//   placeholder and keeps its name, so the next save writes the same SRC.
// - A picture is read only from a regular file of at most kMaxPictureBytes that lies, with every
//   symbolic link and ".." resolved, in the picture folder or in the program folder's own
//   pictures (platform::ui::ResourceFolder). Any other name (another folder, a device, a pipe,
//   a web address) shows the placeholder at once, and nothing is read or waited on; a text never
//   has the editor read a style sheet.

#include <QTextEdit>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace mainapp::editor {

class TDravEditMediator;
class TDravNavMediator;

class TDravRichText : public QTextEdit {
public:
    explicit TDravRichText(QWidget* parent = nullptr);
    ~TDravRichText() override;

    TDravEditMediator& EditMediator() noexcept { return *editMediator_; }
    TDravNavMediator& NavMediator() noexcept { return *navMediator_; }

    // The folder relative picture names are found in (no trailing separator needed).
    void SetPictureFolder(const std::string& folder);

    // The stored fragment of the editor's content.
    std::string SaveFragment() const;
    // Shows a stored text; the editor is unmodified and has no undo steps afterwards. The text
    // it shows already is not read again while the document has not changed since it was read
    // (and the picture folder is the same).
    void LoadFragment(std::string_view text);
    // Empties the editor; unmodified, no undo steps.
    void ClearText();
    // The character format of new text: the document's default font, nothing else.
    void ResetDefaultFont();
    bool Modified() const;
    void SetModified(bool modified);

    // While the editor has the focus, on every change of its selection and of the clipboard:
    // cut/copy possible (a selection), paste possible (the clipboard holds text, the editor is
    // not read-only).
    std::function<void(bool cutCopy, bool paste)> OnEditState;

    // The largest picture file the editor reads: the HTML views' limit.
    static constexpr std::int64_t kMaxPictureBytes = std::int64_t{64} * 1024 * 1024;

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void ReportEditState();
    // The file a picture name stands for, when it lies where pictures may be read; "" otherwise.
    std::string PictureFile(const QUrl& name) const;

    TDravEditMediator* editMediator_;  // Qt children of this editor
    TDravNavMediator* navMediator_;
    std::string pictureFolder_;
    bool canCopy_ = false;
    std::string loadedText_;     // the text LoadFragment read last
    bool loadedIntact_ = false;  // the document holds it as read (no change since)
};

}  // namespace mainapp::editor
