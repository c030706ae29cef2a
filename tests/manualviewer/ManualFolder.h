#pragma once
// A temporary folder in which a test writes manual pages, removed afterwards.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>

struct TManualFolder {
    TManualFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "leafshowXXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern + "/";
    }
    ~TManualFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TManualFolder(const TManualFolder&) = delete;
    TManualFolder& operator=(const TManualFolder&) = delete;

    // Writes NAME (folders created as needed) under the folder.
    void Write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(path + name).parent_path());
        std::ofstream(path + name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(path + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // A page with TITLE and BODY.
    static std::string Page(const std::string& title, const std::string& body = "") {
        return "<HTML><HEAD><TITLE>" + title + "</TITLE></HEAD>\r\n<BODY>" + body + "</BODY></HTML>\r\n";
    }
    std::string path;
};
