#pragma once
// The check that the hostile-page fuzz target and its replay test run over one input: the input is
// a page, put in a folder that also holds a pipe ("pipe.png", "pipe.html"), links to /dev/zero
// ("zero.png", "zero.html"), a file larger than any page ("huge.png", sparse), a link to a file
// outside the folder ("outside.png", "outside.html") and one real picture ("leaf.png"). Whatever
// the page says, the HTML view shows it and the viewer's link reader lists its links, both at
// once: no picture but "leaf.png" (and pictures of the page's own making) is ever loaded, the
// link reader lists only regular files inside the folder, and nothing but the link reader's own
// error is thrown. A hang is the caller's to catch (the fuzzer's time limit, the replay's
// watchdog). Returns an empty text when all held, else what went wrong. A QApplication must exist.

#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QTextDocument>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "manualviewer/FileLinks.h"
#include "platform/core/Exceptions.h"
#include "platform/core/files/FileSystem.h"
#include "platform/ui/html/HTMLView.h"

namespace viewertest::fuzz {

// The hostile folder, made once per process and removed when it ends.
struct THostileFolder {
    std::string Path;     // ends with "/"
    std::string Outside;  // a folder beside it, ends with "/"
    THostileFolder() {
        std::error_code ec;
        const std::filesystem::path root = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        const std::string base = (root / ("dravona-pagefuzz-" + std::to_string(::getpid()))).string();
        Path = base + "/pages/";
        Outside = base + "/outside/";
        std::filesystem::create_directories(Path);
        std::filesystem::create_directories(Outside);
        ::mkfifo((Path + "pipe.png").c_str(), 0600);
        ::mkfifo((Path + "pipe.html").c_str(), 0600);
        std::filesystem::create_symlink("/dev/zero", Path + "zero.png", ec);
        std::filesystem::create_symlink("/dev/zero", Path + "zero.html", ec);
        std::ofstream(Path + "huge.png") << "x";
        std::filesystem::resize_file(Path + "huge.png", platform::ui::THTMLView::kMaxFileBytes + 1, ec);
        QImage picture(2, 2, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        picture.save(QString::fromStdString(Path + "leaf.png"));
        picture.save(QString::fromStdString(Outside + "secret.png"));
        std::ofstream(Outside + "secret.html") << "<HTML>secret</HTML>";
        std::filesystem::create_symlink(Outside + "secret.png", Path + "outside.png", ec);
        std::filesystem::create_symlink(Outside + "secret.html", Path + "outside.html", ec);
    }
    ~THostileFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(Path).parent_path().parent_path(), ignored);
    }
};

inline const THostileFolder& HostileFolder() {
    static const THostileFolder folder;
    return folder;
}

inline std::string CheckHostilePage(const std::uint8_t* data, std::size_t size) {
    const THostileFolder& folder = HostileFolder();
    const std::string page = folder.Path + "page.html";
    {
        std::ofstream out(page, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string problem;
    auto note = [&](const std::string& text) {
        if (problem.empty()) problem = text;
    };
    try {
        platform::ui::THTMLView view;
        if (!view.LoadFromFile(page)) note("the page itself was refused");
        for (const char* name : {"pipe.png", "zero.png", "huge.png", "outside.png", "../outside/secret.png",
                                 "/dev/zero", "file:///dev/zero", "pipe.html", "zero.html"}) {
            const QVariant value = view.document()->resource(QTextDocument::ImageResource, QUrl(name));
            if (value.isValid() && !value.value<QImage>().isNull()) note(std::string("a picture was read from ") + name);
        }
        for (const std::string& link : {std::string("pipe.html"), std::string("zero.html"), folder.Path + "pipe.html"})
            if (view.LoadFromFile(link.front() == '/' ? link : folder.Path + link)) note("a pipe or device loaded as a page");
        view.SetConfineLinks(true);
        view.LoadFromString(std::string(reinterpret_cast<const char*>(data), size), folder.Path);
        if (!view.ExpandLink("../outside/secret.html").empty()) note("a confined link left the folder");
    } catch (const std::exception& e) {
        note(std::string("the view threw: ") + e.what());
    } catch (...) {
        note("the view threw an exception of an unknown type");
    }
    try {
        manualviewer::TFileLinks reader;
        reader.SetFileName(page);
        platform::TStringList links, missing;
        reader.GetLinks(links, missing);
        for (int i = 0; i < links.Count(); ++i) {
            const std::string& target = links.Strings(i);
            if (!platform::FileExists(target) || !platform::LiesInsideFolder(target, folder.Path))
                note("the link reader listed " + target);
        }
    } catch (const platform::EInOutError&) {
    } catch (const std::exception& e) {
        note(std::string("the link reader threw: ") + e.what());
    } catch (...) {
        note("the link reader threw an exception of an unknown type");
    }
    return problem;
}

}  // namespace viewertest::fuzz
