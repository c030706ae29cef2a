// Where the journal editors read a picture from: a regular file of at most 64 MB in the user's
// Pictures folder or among the program folder's own pictures, links and ".." resolved. Any other
// name a stored text gives shows the placeholder, and a pipe is never waited on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QTextDocument>
#include <QUrl>

#include <string>
#include <thread>

#include "mainapp/editor/DravRichText.h"
#include "platform/ui/Resources.h"
#include "tests/support/TempFolder.h"

namespace {

// A picture of a size no placeholder has, as PNG bytes.
std::string Png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0xA0, 0x40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The writer of a pipe: it opens the pipe (which waits for a reader), writes Bytes and closes
// it. When it goes it lets a writer still waiting through, so it never hangs the test. A pipe
// whose reader went before the write only fails the write (SIGPIPE is blocked on its thread).
class TPipeWriter {
public:
    TPipeWriter(std::string path, std::string bytes) : path_(std::move(path)) {
        thread_ = std::thread([this, bytes = std::move(bytes)] {
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            [[maybe_unused]] const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            ::close(fd);
        });
    }
    ~TPipeWriter() {
        const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_.join();
        if (reader >= 0) ::close(reader);
    }
    TPipeWriter(const TPipeWriter&) = delete;
    TPipeWriter& operator=(const TPipeWriter&) = delete;

private:
    std::string path_;
    std::thread thread_;
};

class EditorPictures : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.Write("Pictures/inside.png", Png(7, 5));
        folder_.Write("Pictures/sub/deeper.png", Png(6, 4));
        folder_.Write("outside.png", Png(9, 3));
        folder_.Write("Resources/shipped.png", Png(8, 2));
        folder_.Write("Pictures/style.css", "p { color: red }");
        ASSERT_EQ(::symlink((folder_.path + "outside.png").c_str(), (folder_.path + "Pictures/link.png").c_str()), 0);
        ASSERT_EQ(::symlink(folder_.path.c_str(), (folder_.path + "Pictures/up").c_str()), 0);
        ASSERT_EQ(::mkfifo((folder_.path + "Pictures/pipe.png").c_str(), 0600), 0);
        platform::ui::SetResourceFolder(folder_.path + "Resources/");
    }
    void TearDown() override { platform::ui::SetResourceFolder(""); }

    // What a text's picture of that name shows in a new editor on the Pictures folder: the
    // picture's width and height, "32x32" for the placeholder.
    std::string Shown(const std::string& name) const {
        mainapp::editor::TDravRichText editor;
        editor.SetPictureFolder(folder_.path + "Pictures/");
        const QVariant image =
            editor.document()->resource(QTextDocument::ImageResource, QUrl(QString::fromStdString(name)));
        if (!image.canConvert<QImage>()) return "no picture";
        const QSize size = image.value<QImage>().size();
        return std::to_string(size.width()) + "x" + std::to_string(size.height());
    }
    // A picture file of exactly Size bytes: a PNG of 7 x 5 and zeros behind it.
    void Padded(const std::string& name, off_t size) const {
        folder_.Write("Pictures/" + name, Png(7, 5));
        ASSERT_EQ(::truncate((folder_.path + "Pictures/" + name).c_str(), size), 0);
    }

    testsupport::TTempFolder folder_{"dravona-pictures"};
};

const std::string kPlaceholder = "32x32";

TEST_F(EditorPictures, OnlyThePictureFoldersAreRead) {
    const struct {
        const char* Says;
        std::string Name;
        std::string Size;
    } cases[] = {
        {"a picture of the Pictures folder", "inside.png", "7x5"},
        {"one in a folder below it", "sub/deeper.png", "6x4"},
        {"one named by its full path", folder_.path + "Pictures/inside.png", "7x5"},
        {"one of the program folder's own pictures", folder_.path + "Resources/shipped.png", "8x2"},
        {"one beside the Pictures folder", "../outside.png", kPlaceholder},
        {"one two folders up", "../../outside.png", kPlaceholder},
        {"one named by a full path elsewhere", folder_.path + "outside.png", kPlaceholder},
        {"a link in the Pictures folder to one elsewhere", "link.png", kPlaceholder},
        {"one reached through a linked folder", "up/outside.png", kPlaceholder},
        {"a web address", "http://127.0.0.1:9/inside.png", kPlaceholder},
        {"a missing one", "gone.png", kPlaceholder},
    };
    for (const auto& c : cases) EXPECT_EQ(Shown(c.Name), c.Size) << c.Says << ": " << c.Name;
}

// A pipe among the pictures is refused at once: its writer would hand over a picture, but it is
// never read, and the editor never waits for a writer that does not come.
TEST_F(EditorPictures, APipeIsNeverReadOrWaitedOn) {
    TPipeWriter writer(folder_.path + "Pictures/pipe.png", Png(7, 5));
    EXPECT_EQ(Shown("pipe.png"), kPlaceholder);
}

TEST_F(EditorPictures, APictureOfMoreThan64MegabytesIsNotRead) {
    Padded("exact.png", 67108864);
    Padded("over.png", 67108865);
    EXPECT_EQ(Shown("exact.png"), "7x5");
    EXPECT_EQ(Shown("over.png"), kPlaceholder);
}

// A text naming a style sheet has the editor read nothing, not even from the Pictures folder.
TEST_F(EditorPictures, NoStyleSheetIsRead) {
    mainapp::editor::TDravRichText editor;
    editor.SetPictureFolder(folder_.path + "Pictures/");
    const QVariant sheet = editor.document()->resource(QTextDocument::StyleSheetResource, QUrl("style.css"));
    EXPECT_TRUE(sheet.toString().isEmpty()) << sheet.toString().toStdString();
}

}  // namespace
