/*
 * Finds files in the resource folder by listing it and comparing names, and loads pictures from
 * the paths found. The folder is a process-wide setting read at each lookup, so SetResourceFolder
 * takes effect from the next call on.
 */
#include "platform/ui/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/ui/QtText.h"

namespace platform::ui {
namespace {

std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

}  // namespace

std::string ResourceFolder() {
    // An empty override counts as none, so setting an empty folder brings the default back.
    if (!FolderOverride().empty()) return FolderOverride();
    return FromQString(QCoreApplication::applicationDirPath() + "/Resources/");
}

void SetResourceFolder(const std::string& folder) { FolderOverride() = folder; }

std::string FindResourceFile(const std::string& name, std::initializer_list<const char*> extensions) {
    const QDir dir(ToQString(ResourceFolder()));
    const QStringList entries = dir.entryList(QDir::Files);
    // The order of the extensions decides: with both logo.png and logo.jpg present,
    // LoadResourceImage("logo") takes the png.
    for (const char* ext : extensions) {
        const QString wanted = ToQString(name) + "." + QString::fromLatin1(ext);
        for (const QString& entry : entries)
            if (entry.compare(wanted, Qt::CaseInsensitive) == 0) return FromQString(dir.filePath(entry));
    }
    return {};
}

QImage LoadResourceImage(const std::string& name) {
    const std::string path = FindResourceFile(name, {"png", "jpg", "jpeg"});
    if (path.empty()) return {};
    return QImage(ToQString(path));
}

}  // namespace platform::ui
