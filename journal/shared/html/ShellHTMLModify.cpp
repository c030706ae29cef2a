/*
 * Fills the property fields from the tags in the first bytes of a file. ReadProperties clears the
 * fields, ReadHead loads the bytes into a local string, and ParseHead walks them with tagSearch_,
 * which holds only a pointer into that string. The title branch borrows the same finder for its
 * closing tag, so the place to go on from is kept in a local position.
 */
#include "journal/shared/html/ShellHTMLModify.h"

#include "journal/shared/html/HTMLTagTools.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/text/StringList.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace journal {

namespace {

// The run time's wording of a failed file operation.
[[noreturn]] void RaiseInOutError(int error) {
    if (error == EACCES || error == EPERM) throw platform::EInOutError("File access denied");
    throw platform::EInOutError("I/O error " + std::to_string(error));
}

// Closes the descriptor on every way out of ReadHead.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : fd_(fd) {}
    ~TFileDescriptor() { ::close(fd_); }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

TShellHTMLModify::TShellHTMLModify() = default;
TShellHTMLModify::~TShellHTMLModify() = default;

bool TShellHTMLModify::ReadHead(std::string& Head) const {
    Head.clear();
    const std::string path = platform::Win1252ToUtf8(fileName_);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A path that runs through something other than a directory counts as a missing file too;
        // any other error is raised.
        if (errno == ENOENT || errno == ENOTDIR) return false;
        RaiseInOutError(errno);
    }
    TFileDescriptor file(fd);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) RaiseInOutError(errno);
    // A directory can be opened for reading, so it is refused here, before the read.
    if (S_ISDIR(info.st_mode)) RaiseInOutError(EISDIR);

    const long long size = info.st_size < kHeadSize ? static_cast<long long>(info.st_size) : kHeadSize;
    // A file of 100 bytes gives 99 characters and one of 10,000 gives 4,095; with 0 or 1 byte Head
    // stays empty.
    if (size <= 1) return true;
    // The last byte of the head is kept for the NUL that ends the text for the tag finder.
    Head.resize(static_cast<std::size_t>(size - 1));
    std::size_t done = 0;
    while (done < Head.size()) {
        const ssize_t got = ::read(file.Get(), Head.data() + done, Head.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseInOutError(errno);
        }
        // The file can have become shorter since fstat; Head is then cut to the bytes that came.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    Head.resize(done);
    return true;
}

void TShellHTMLModify::ReadProperties() {
    // Cleared before the file is touched, so neither a missing file nor a raised error leaves an
    // earlier file's values.
    metaAuthor_.clear();
    metaDescription_.clear();
    metaKeywords_.clear();
    title_.clear();
    std::string head;
    if (!ReadHead(head)) return;
    ParseHead(head);
    // head ends with this method, so the finder must not keep its pointer.
    tagSearch_.SetText(nullptr);
}

void TShellHTMLModify::ParseHead(const std::string& Head) {
    TPTagSearch& finder = tagSearch_;
    // SetText measures up to the first NUL, so a NUL byte in the file ends the walk there.
    finder.SetText(Head.c_str());
    platform::TStringList attributes;
    int pos = 0;
    while (finder.FindNextTag(pos)) {
        // Moved on before the tag is judged, so each continue below goes on behind this tag
        // instead of finding it again.
        pos = finder.FoundPos() + finder.TagSize();
        ParseTagAttributes(finder.GetFoundTag(), attributes);
        if (attributes.Count() == 0) continue;
        const std::string tagName = platform::UpperCase(attributes.Strings(0));
        if (tagName == "META") {
            std::string name;
            std::string content;
            if (!FindTagAttribute(attributes, "Name", name) || !FindTagAttribute(attributes, "Content", content))
                continue;
            if (!StripQuotes(name) || !StripQuotes(content)) continue;
            const std::string which = platform::UpperCase(name);
            if (which == "AUTHOR") metaAuthor_ = content;
            else if (which == "DESCRIPTION") metaDescription_ = content;
            else if (which == "KEYWORDS") metaKeywords_ = content;
        } else if (tagName == "TITLE") {
            const int titleStart = pos;
            finder.SetEndTag(true);
            finder.SetUpChar('T');
            finder.SetLowChar('t');
            int closePos = titleStart;
            // Other closing tags such as "</table>" begin with the same letter, so the full name
            // is compared and a mismatch is passed over. Without a closing tag pos is unchanged
            // and the walk resumes right behind the opening one.
            while (finder.FindTag(closePos)) {
                closePos = finder.FoundPos() + finder.TagSize();
                ParseTagAttributes(finder.GetFoundTag(), attributes);
                if (attributes.Count() > 0 && platform::UpperCase(attributes.Strings(0)) == "/TITLE") {
                    // In "<title>Hi</title>" at offset 0 the title starts at 7 and the closing tag
                    // at 9, so 2 characters are copied and pos becomes 17.
                    title_ = finder.GetSubText(titleStart, finder.FoundPos() - titleStart);
                    pos = closePos;
                    break;
                }
            }
        } else if (tagName == "BODY") {
            break;
        }
    }
}

}  // namespace journal
