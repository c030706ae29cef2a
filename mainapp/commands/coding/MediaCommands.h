#pragma once
// TMediaCommands: the main window's pictures and sounds (Insert Picture, Insert Sound and Create
// Picture of the File menu), the links of a description and the exercises' frameworks. The
// window comes through IMediaWindow.
//
// Pictures and sounds live as files in the user's Pictures folder, which is also where the three
// editors resolve relative picture names: a picture is stored by its bare file name
// (<IMG SRC="x.bmp">); a sound as its name linked to its full path there
// (<A HREF="/…/Pictures/x.wav">x.wav</A>).
//
// What holds:
// - A chosen file is already in the Pictures folder exactly when its folder is that folder (same
//   device and inode, so a symbolic link to it agrees); a file anywhere else, also in a subfolder
//   or a folder whose path merely contains the Pictures path, is copied there first, never over a
//   file of that name.
// - A picture is checked to be one before anything is copied or inserted; a file larger than
//   the editor shows (editor::TDravRichText::kMaxPictureBytes) is refused with a message.
// - A new picture's name is one file name: "/", NUL, "." and ".." are refused with a message, and
//   the file is created exclusively, so nothing outside the folder or already there is touched.
// - Documents are opened only through ShellOpen, which refuses programs and scripts.
// - A picture or sound goes only into the description, and only while it has the focus, can be
//   written and there is a dream to hold it; otherwise the command does nothing, not even log.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mainapp/commands/WindowParts.h"

class QTextEdit;
class QWidget;

namespace journal {
class TGlobalFolder;
class TLocalFolder;
}  // namespace journal

namespace mainapp {

namespace editor {
class TDravRichText;
}
class TCommandTable;

enum class TMediaKind { Picture, Sound };

// What the pictures and sounds need of the main window.
class IMediaWindow {
public:
    virtual ~IMediaWindow() = default;
    // True while the journal is open and holds a dream the dream list shows.
    virtual bool HasDreams() = 0;
    virtual editor::TDravRichText& Editor(TEditorKind kind) = 0;
    // The user's folders: the Pictures folder.
    virtual journal::TLocalFolder& LocalFolder() = 0;
    // The program folder, whose "Dravona.cfg" [Programs] "Paint" names the paint program.
    virtual journal::TGlobalFolder& GlobalFolder() = 0;
    // Writes an action text to the action log.
    virtual void LogAction(const std::string& text) = 0;
    virtual QWidget* DialogParent() = 0;
};

// The types the open dialogs of Insert Picture and Insert Sound offer (platform/ui/dialogs/FileDialogs.h).
inline constexpr const char* kPictureFilter = "Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*";
inline constexpr const char* kSoundFilter = "Wave Files (*.wav)|*.wav|MIDI Files (*.mid)|*.mid|All Files (*.*)|*.*";

// The message for a new picture that no paint program could be opened for: the quoted file name,
// then the full name of "Dravona.cfg", whose setting names the paint program.
inline constexpr const char* SNoGraphicsEditor =
    "Could not start the default graphics editor for %s: no program could be opened for the picture.\r\n"
    "The paint program is named in %s, section [Programs], key \"Paint\".";
// The message for an exercise whose framework file is missing (its full name in %s).
inline constexpr const char* SNoFrameworkFile = "Could not find the framework file %s.";

// True when file's folder is folder itself (device and inode compared; false when either is missing).
bool LiesDirectlyInFolder(const std::string& file, const std::string& folder);

// A valid blank white bitmap, as a paint program opens it.
std::string BlankBitmap();

// The paint program and its arguments from configFile's [Programs] "Paint" (split like a command
// line); empty when none is configured.
std::vector<std::string> PaintProgram(const std::string& configFile);

class TMediaCommands {
public:
    explicit TMediaCommands(IMediaWindow& window);

    // The open dialogs of "&Insert Picture..." and "Insert &Sound...", starting in the Pictures
    // folder with kPictureFilter or kSoundFilter: the chosen file, nothing on Cancel. A file
    // dialog unless a test puts its own answer here.
    std::function<std::optional<std::string>(TMediaKind kind)> ChooseFile;

    // Adds Insert Picture, Insert Sound and Create Picture; they write their own action text.
    void AddTo(TCommandTable& table);
    // The picture or sound into the description, when it may take one (see above).
    void InsertPicture1Click();
    void InsertSound1Click();
    // True when the description has the focus, can be written and a dream holds it: where Insert
    // Picture and Insert Sound act (their menu items are enabled only then).
    bool DescriptionTakesMedia();

    // Logs the kind's action text, asks for a file and brings it into the Pictures folder; then
    // inserts the picture at the caret of editor by its bare name, or the sound as its name linked
    // to its full path with the caret after the name. A clash shows the kind's ExistsText and
    // inserts nothing; a file that is no picture shows an error naming it.
    void InsertPicture(QTextEdit& editor);
    void InsertSound(QTextEdit& editor);

    // Asks for a new picture's name: true with fileName = Pictures folder + trimmed name + ".bmp"
    // when the name is usable and no file of that name (in any letter case) exists.
    bool AskNewPictureName(std::string& fileName);
    // Creates the named picture as a blank bitmap and starts the paint program on it: the one
    // "Dravona.cfg" [Programs] "Paint" names, else the desktop's opener. When that cannot start,
    // or the opener ends without having found a program, the blank picture is deleted again and
    // SNoGraphicsEditor says so (later, on the user-interface thread, for the opener).
    void CreatePicture();

    // Opens target with the desktop's program when it names an existing file; else nothing.
    static void OpenLink(const std::string& target);

    // Puts the framework text of fileName (Windows-1252; valid UTF-8 converted) into editor: in
    // place of the selection, else at the caret; the editor gets the focus. A file that cannot be
    // read raises the file error, the editor unchanged. A read-only editor (a guest's) is left
    // alone and the file is not read.
    static void InsertFramework(QTextEdit& editor, const std::string& fileName);

private:
    // The destination of chosen in the Pictures folder after copying it when needed; nothing when
    // the copy was refused or failed (the message was shown).
    std::optional<std::string> BringIntoPictures(const std::string& chosen, TMediaKind kind);
    std::string Pictures() const;

    IMediaWindow& window_;
};

}  // namespace mainapp
