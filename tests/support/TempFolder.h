#pragma once
// A temporary folder for one test, removed with everything in it afterwards. Header-only so that
// every test binary can use it.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/ReadFile.h"

namespace testsupport {

class TTempFolder {
public:
    explicit TTempFolder(const char* prefix = "dravona") {
        std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
        path = std::string(::mkdtemp(pattern.data())) + "/";
    }
    ~TTempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // Writes NAME (below the folder; missing folders are made) with TEXT as its bytes.
    void Write(const std::string& name, const std::string& text) const {
        MakeParents(name);
        std::ofstream(path + name, std::ios::binary) << text;
    }
    // Writes a shell script NAME with BODY and gives it MODE; answers its full path.
    std::string Script(const std::string& name, const std::string& body, mode_t mode = 0755) const {
        Write(name, "#!/bin/sh\n" + body + "\n");
        ::chmod((path + name).c_str(), mode);
        return path + name;
    }
    std::string Read(const std::string& name) const { return ReadFile(path + name); }
    bool Exists(const std::string& name) const { return ::access((path + name).c_str(), F_OK) == 0; }

    std::string path;  // ends with "/"

private:
    void MakeParents(const std::string& name) const {
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            ::mkdir((path + name.substr(0, slash)).c_str(), 0755);
    }
};

}  // namespace testsupport
