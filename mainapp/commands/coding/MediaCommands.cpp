#include "mainapp/commands/coding/MediaCommands.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextImageFormat>

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "journal/CopyNewFile.h"
#include "journal/ProgramStart.h"
#include "journal/shared/Folders.h"
#include "mainapp/commands/CommandTable.h"
#include "mainapp/editor/DravRichText.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/files/FileError.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/process/Process.h"
#include "platform/core/settings/IniFile.h"
#include "platform/core/text/Paths.h"
#include "platform/core/text/SysUtils.h"
#include "platform/instance/ComLineParser.h"
#include "platform/ui/QtText.h"
#include "platform/ui/dialogs/FileDialogs.h"
#include "platform/ui/dialogs/InputQuery.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/program/Application.h"

namespace mainapp {

namespace {

using platform::ui::ToQString;

// The largest framework file read: far beyond any the journal holds. A picture is held to the
// editor's own limit, so that no picture goes in that the description would show as missing.
constexpr std::int64_t kMaxMediaBytes = std::int64_t{256} * 1024 * 1024;
constexpr std::int64_t kMaxPictureBytes = editor::TDravRichText::kMaxPictureBytes;
constexpr std::int64_t kBytesPerMegabyte = std::int64_t{1024} * 1024;
// The size of a new picture: a sheet to paint on.
constexpr int kNewPictureWidth = 640;
constexpr int kNewPictureHeight = 480;

struct TKindTexts {
    const char* Action;
    const char* Exists;
    const char* Done;
};

TKindTexts Texts(TMediaKind kind) {
    if (kind == TMediaKind::Picture)
        return {"Inserting picture",
                "This picture needs to be copied to the Pictures folder but a picture with this name already exists there.",
                "The picture has been copied to the Pictures folder of Dravona. To make changes to the picture with your "
                "favorite graphics package, please load: %s"};
    return {"Inserting sound",
            "This sound needs to be copied to the Pictures folder but a sound with this name already exists there.",
            "The sound has been copied to the Pictures folder of Dravona. To make changes to the sound with your favorite "
            "sound editing package, please load: %s"};
}

void ShowError(const std::string& text, QWidget* parent) {
    platform::ui::MessageDlg(text, platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, parent);
}

bool StatOf(const std::string& name, struct stat& info) {
    std::string path;
    if (platform::ResolveFileName(name, path).Failed() || path.empty()) return false;
    return ::stat(path.c_str(), &info) == 0;
}

// Deletes fileName when it still holds exactly sheet, the blank picture made for a paint program
// that never opened it; a picture someone drew on meanwhile stays.
void RemoveUntouchedSheet(const std::string& fileName, const std::string& sheet) {
    std::string bytes;
    if (platform::ReadRegularFile(fileName, bytes, static_cast<std::int64_t>(sheet.size()) + 1).Ok() && bytes == sheet)
        (void)platform::DeleteFile(fileName);
}

}  // namespace

bool LiesDirectlyInFolder(const std::string& file, const std::string& folder) {
    struct stat own {}, wanted {};
    std::string fileFolder = platform::ExtractFileDir(file);
    if (fileFolder.empty()) fileFolder = ".";
    if (!StatOf(fileFolder, own) || !StatOf(platform::ExcludeTrailingPathDelimiter(folder), wanted)) return false;
    return own.st_dev == wanted.st_dev && own.st_ino == wanted.st_ino;
}

std::string BlankBitmap() {
    QImage sheet(kNewPictureWidth, kNewPictureHeight, QImage::Format_RGB888);
    sheet.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    sheet.save(&buffer, "BMP");
    return bytes.toStdString();
}

std::vector<std::string> PaintProgram(const std::string& configFile) {
    std::vector<std::string> words;
    if (configFile.empty() || !platform::FileExists(configFile)) return words;
    platform::TIniFile ini(configFile);
    const std::string line = ini.ReadString("Programs", "Paint", "");
    std::string param;
    for (std::size_t pos = platform::instance::TComLineParser::NextParam(line, 0, param); !param.empty();
         pos = platform::instance::TComLineParser::NextParam(line, pos, param))
        words.push_back(param);
    return words;
}

TMediaCommands::TMediaCommands(IMediaWindow& window) : window_(window) {
    ChooseFile = [this](TMediaKind kind) -> std::optional<std::string> {
        const bool picture = kind == TMediaKind::Picture;
        // The dialogs start in the Pictures folder, where the journal's pictures and sounds are.
        const QString file = platform::ui::AskOpenFileName(
            window_.DialogParent(), picture ? QStringLiteral("Insert Picture") : QStringLiteral("Insert Sound"),
            picture ? kPictureFilter : kSoundFilter, ToQString(platform::ExcludeTrailingPathDelimiter(Pictures())));
        if (file.isEmpty()) return std::nullopt;
        return platform::ui::FromQString(file);
    };
}

void TMediaCommands::AddTo(TCommandTable& table) {
    table.AddSelfLogging("InsertPicture1", [this] { InsertPicture1Click(); });
    table.AddSelfLogging("InsertSound1", [this] { InsertSound1Click(); });
    table.AddSelfLogging("CreatePicture1", [this] { CreatePicture(); });
}

bool TMediaCommands::DescriptionTakesMedia() {
    editor::TDravRichText& description = window_.Editor(TEditorKind::Description);
    return window_.HasDreams() && description.hasFocus() && !description.isReadOnly();
}

void TMediaCommands::InsertPicture1Click() {
    if (DescriptionTakesMedia()) InsertPicture(window_.Editor(TEditorKind::Description));
}

void TMediaCommands::InsertSound1Click() {
    if (DescriptionTakesMedia()) InsertSound(window_.Editor(TEditorKind::Description));
}

std::string TMediaCommands::Pictures() const {
    return platform::IncludeTrailingPathDelimiter(window_.LocalFolder().Pictures());
}

std::optional<std::string> TMediaCommands::BringIntoPictures(const std::string& chosen, TMediaKind kind) {
    const std::string destination = Pictures() + platform::ExtractFileName(chosen);
    // Already there: the file is inserted as it lies, without a copy and without a message.
    if (LiesDirectlyInFolder(chosen, Pictures())) return destination;
    const TKindTexts texts = Texts(kind);
    if (!journal::CopyNewFile(chosen, destination, texts.Exists, texts.Done)) return std::nullopt;
    return destination;
}

void TMediaCommands::InsertPicture(QTextEdit& editor) {
    window_.LogAction(Texts(TMediaKind::Picture).Action);
    const std::optional<std::string> chosen = ChooseFile(TMediaKind::Picture);
    if (!chosen) return;
    // A file that is no picture is neither copied nor inserted.
    std::string bytes;
    const platform::TFileStatus read = platform::ReadRegularFile(*chosen, bytes, kMaxPictureBytes);
    if (read.Failed() && read.Errno() == EFBIG) {
        ShowError("The picture \"" + *chosen + "\" is larger than " +
                      std::to_string(kMaxPictureBytes / kBytesPerMegabyte) +
                      " MB. Dravona shows no picture of that size in a description, so it has not been inserted.",
                  window_.DialogParent());
        return;
    }
    if (read.Failed()) {
        ShowError(read.Message(), window_.DialogParent());
        return;
    }
    QImage picture;
    if (!picture.loadFromData(QByteArray::fromStdString(bytes))) {
        ShowError("The file \"" + *chosen + "\" is not a picture.", window_.DialogParent());
        return;
    }
    const std::optional<std::string> destination = BringIntoPictures(*chosen, TMediaKind::Picture);
    if (!destination) return;
    QTextImageFormat image;
    image.setName(ToQString(platform::ExtractFileName(*destination)));
    QTextCursor cursor = editor.textCursor();
    cursor.insertImage(image);
    editor.setTextCursor(cursor);
}

void TMediaCommands::InsertSound(QTextEdit& editor) {
    window_.LogAction(Texts(TMediaKind::Sound).Action);
    const std::optional<std::string> chosen = ChooseFile(TMediaKind::Sound);
    if (!chosen) return;
    const std::optional<std::string> destination = BringIntoPictures(*chosen, TMediaKind::Sound);
    if (!destination) return;
    const QString name = ToQString(platform::ExtractFileName(*destination));
    QTextCursor cursor = editor.textCursor();
    QTextCharFormat plain = cursor.charFormat();
    plain.setAnchor(false);
    plain.setAnchorHref(QString());
    plain.clearProperty(QTextFormat::AnchorName);
    QTextCharFormat link = plain;
    link.setAnchor(true);
    link.setAnchorHref(ToQString(*destination));
    // It looks at once as a link read from the stored text does: in the link colour, underlined.
    link.setForeground(QGuiApplication::palette().link());
    link.setFontUnderline(true);
    cursor.insertText(name, link);
    editor.setTextCursor(cursor);
    // What is typed next is text of its own, not more of the link.
    editor.setCurrentCharFormat(plain);
}

bool TMediaCommands::AskNewPictureName(std::string& fileName) {
    std::string typed;
    if (!platform::ui::InputQuery("New Picture", "Name of the picture", typed, window_.DialogParent())) return false;
    const std::string name = platform::Trim(typed);
    if (name.empty()) return false;
    // The name becomes one file of the Pictures folder, never a path leading elsewhere.
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos || name == "." || name == "..") {
        ShowError("\"" + name + "\" cannot be the name of a picture: a name may not contain \"/\" or \"\\\", "
                  "and may not be \".\" or \"..\".",
                  window_.DialogParent());
        return false;
    }
    const std::string candidate = Pictures() + name + ".bmp";
    if (platform::FileExists(candidate) || platform::NameTaken(candidate)) return false;
    fileName = candidate;
    return true;
}

void TMediaCommands::CreatePicture() {
    std::string fileName;
    if (!AskNewPictureName(fileName)) return;
    const platform::TFileStatus created = platform::CreateNewFile(fileName);
    if (created.Failed()) {
        // Taken meanwhile: the command ends as it would have for a name already there.
        if (created.Kind() != platform::TFileErrorKind::AlreadyExists) ShowError(created.Message(), window_.DialogParent());
        return;
    }
    const std::string sheet = BlankBitmap();
    QFile file(QString::fromStdString(platform::ToSystemPath(fileName)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly) ||
        file.write(sheet.data(), static_cast<qint64>(sheet.size())) != static_cast<qint64>(sheet.size())) {
        ShowError("The picture \"" + fileName + "\" could not be written.", window_.DialogParent());
        return;
    }
    file.close();
    const std::string configFile = window_.GlobalFolder().ProgramFolder() + "Dravona.cfg";
    const std::string unopened = platform::Format(SNoGraphicsEditor, {"\"" + fileName + "\"", configFile});
    // No program opened the picture: the blank sheet made for it goes again, and the user hears.
    const auto tell = [unopened, fileName, sheet, parent = QPointer<QWidget>(window_.DialogParent())] {
        RemoveUntouchedSheet(fileName, sheet);
        platform::ui::MessageDlg(unopened, platform::ui::TMsgDlgType::mtInformation, platform::ui::mbOK, parent.data());
    };
    const std::vector<std::string> paint = PaintProgram(configFile);
    bool started = false;
    if (!paint.empty()) {
        std::vector<std::string> args(paint.begin() + 1, paint.end());
        args.push_back(fileName);
        started = platform::Spawn(paint.front(), args).Started;
    } else {
        // The desktop's opener starts at once and looks for a program afterwards; when it finds
        // none it ends with a failure, and the user hears of it then.
        started = platform::OpenDocument(fileName, [tell](const platform::TProcessExit& exit) {
                      if (!exit.Succeeded()) platform::ui::TApplication::PostToUiThread(tell);
                  }).Started;
    }
    if (!started) tell();
}

void TMediaCommands::OpenLink(const std::string& target) {
    if (!target.empty() && platform::FileExists(target)) journal::ShellOpen(target);
}

void TMediaCommands::InsertFramework(QTextEdit& editor, const std::string& fileName) {
    if (editor.isReadOnly()) return;  // a guest's analysis, as Insert Picture refuses one
    std::string bytes;
    const platform::TFileStatus read = platform::ReadRegularFile(fileName, bytes, kMaxMediaBytes);
    if (read.Failed()) throw platform::EFileError(read);
    QString text = ToQString(platform::DecodeTextFile(bytes));
    // Lines end as the editor's paragraphs, whichever way the file ends them.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextCursor cursor = editor.textCursor();
    // Replaces the selection, or goes in at the caret with the writing attributes there.
    cursor.insertText(text);
    editor.setTextCursor(cursor);
    editor.setFocus();
}

}  // namespace mainapp
