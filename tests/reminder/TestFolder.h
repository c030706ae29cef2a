#pragma once
// A temporary program folder for one test, removed afterwards.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

struct TTestFolder {
    TTestFolder() {
        char pattern[] = "/tmp/tessalyXXXXXX";
        path = ::mkdtemp(pattern);
        path += "/";
    }
    ~TTestFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(path + name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(path + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& name) const { return ::access((path + name).c_str(), F_OK) == 0; }
    std::string path;
};
