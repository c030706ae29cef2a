// Pages that name what no page should: a device, a pipe, a file of the user's outside the page's
// folder, a file far larger than any page. The view and the viewer's link reader refuse each at
// once with their own notice or error; they never read without end, wait on a pipe or show what
// the user did not choose. Each attempt runs in a child process with a time limit, so a view that
// hangs or runs out of memory fails the test instead of ending the run.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QTextDocument>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "ManualFolder.h"
#include "manualviewer/FileLinks.h"
#include "platform/core/Exceptions.h"
#include "platform/core/files/FileSystem.h"
#include "platform/ui/html/HTMLView.h"
#include "tests/support/InChild.h"

using platform::ui::THTMLView;

namespace {

// Runs check in a child process: true when it returned true within limit (hung on a pipe, or
// reading a device without end, it is killed).
bool InChildInTime(const std::function<bool()>& check, std::chrono::seconds limit = std::chrono::seconds(20)) {
    return testsupport::PassesInChild(check, limit);
}

bool ShowsNoPicture(THTMLView& view, const char* source) {
    const QVariant image = view.document()->resource(QTextDocument::ImageResource, QUrl(source));
    return !image.isValid() || image.value<QImage>().isNull();
}

class HostilePages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkfifo((folder_.path + "pipe.png").c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo((folder_.path + "pipe.html").c_str(), 0600), 0);
        std::filesystem::create_symlink("/dev/zero", folder_.path + "zero.png");
        std::filesystem::create_symlink("/dev/zero", folder_.path + "zero.html");
    }
    TManualFolder folder_;
};

TEST_F(HostilePages, DevicesAndPipesAsPicturesShowNothingAtOnce) {
    for (const char* source : {"/dev/zero", "file:///dev/zero", "pipe.png", "zero.png", "/dev/random"}) {
        SCOPED_TRACE(source);
        EXPECT_TRUE(InChildInTime([&] {
            THTMLView view;
            view.LoadFromString("<HTML><BODY><IMG SRC=\"" + std::string(source) + "\">text</BODY></HTML>", folder_.path);
            return ShowsNoPicture(view, source) && view.toPlainText().contains("text");
        }));
    }
}

TEST_F(HostilePages, DevicesAndPipesAsPagesAreRefusedWithTheNotice) {
    for (const std::string& page : {std::string("/dev/zero"), folder_.path + "pipe.html", folder_.path + "zero.html"}) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(InChildInTime([&] {
            THTMLView view;
            return !view.LoadFromFile(page) && view.toPlainText().contains(QString::fromStdString(page));
        }));
    }
}

TEST_F(HostilePages, APageLargerThanTheLimitIsRefused) {
    // Sparse: the size is there without the disk space.
    const std::string huge = folder_.path + "huge.html";
    folder_.Write("huge.html", "<HTML>");
    std::filesystem::resize_file(huge, THTMLView::kMaxFileBytes + 1);
    EXPECT_TRUE(InChildInTime([&] {
        THTMLView view;
        return !view.LoadFromFile(huge) && view.toPlainText().contains("could not be read");
    }));
}

TEST_F(HostilePages, PicturesComeOnlyFromThePagesOwnFolder) {
    TManualFolder elsewhere;
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(QString::fromStdString(elsewhere.path + "private.png")));
    std::filesystem::create_directories(folder_.path + "Pics");
    ASSERT_TRUE(picture.save(QString::fromStdString(folder_.path + "Pics/own.png")));
    std::filesystem::create_symlink(elsewhere.path + "private.png", folder_.path + "linked.png");
    const std::string outside = elsewhere.path + "private.png";
    const std::string upwards = "../" + std::filesystem::path(elsewhere.path).parent_path().filename().string() + "/private.png";

    THTMLView view;
    view.LoadFromString("<HTML><BODY>x</BODY></HTML>", folder_.path);
    EXPECT_FALSE(ShowsNoPicture(view, "Pics/own.png"));
    EXPECT_TRUE(ShowsNoPicture(view, outside.c_str()));
    EXPECT_TRUE(ShowsNoPicture(view, ("file://" + outside).c_str()));
    EXPECT_TRUE(ShowsNoPicture(view, upwards.c_str()));
    EXPECT_TRUE(ShowsNoPicture(view, "linked.png"));

    // Without a folder a page from a string has no local pictures at all.
    THTMLView bare;
    bare.LoadFromString("<HTML><BODY>x</BODY></HTML>");
    EXPECT_TRUE(ShowsNoPicture(bare, outside.c_str()));
}

TEST_F(HostilePages, ConfinedLinksStayInsideThePagesFolder) {
    folder_.Write("Entry/page.html", "<HTML><BODY>x</BODY></HTML>");
    folder_.Write("Entry/next.html", "<HTML><BODY>y</BODY></HTML>");
    folder_.Write("secret.html", "<HTML><BODY>z</BODY></HTML>");
    THTMLView view;
    view.LoadFromString("<HTML><BODY>x</BODY></HTML>", folder_.path + "Entry");
    EXPECT_EQ(view.ExpandLink("../secret.html"), folder_.path + "secret.html");  // not confined: the owner decides
    view.SetConfineLinks(true);
    EXPECT_EQ(view.ExpandLink("next.html"), folder_.path + "Entry/next.html");
    EXPECT_EQ(view.ExpandLink("../secret.html"), "");
    EXPECT_EQ(view.ExpandLink("/etc/passwd"), "");
}

TEST_F(HostilePages, TheLinkReaderNeverReadsADeviceOrPipe) {
    folder_.Write("page.html", "<A HREF=\"pipe.html\">p</A><A HREF=\"zero.html\">z</A><A HREF=\"real.html\">r</A>"
                               "<A HREF=\"out.html\">o</A>");
    folder_.Write("real.html", "<HTML></HTML>");
    TManualFolder elsewhere;
    elsewhere.Write("out.html", "<HTML></HTML>");
    std::filesystem::create_symlink(elsewhere.path + "out.html", folder_.path + "out.html");
    EXPECT_TRUE(InChildInTime([&] {
        manualviewer::TFileLinks reader;
        platform::TStringList links, missing;
        // The pages themselves: a pipe and a device read as no page at all.
        for (const char* page : {"pipe.html", "zero.html"}) {
            reader.SetFileName(folder_.path + page);
            reader.GetLinks(links, missing);
            if (links.Count() != 0 || missing.Count() != 0) return false;
        }
        reader.SetFileName(folder_.path + "page.html");
        reader.GetLinks(links, missing);
        return links.Count() == 1 && links.Strings(0) == folder_.path + "real.html" && missing.Count() == 3;
    }));

    const std::string huge = folder_.path + "huge.html";
    folder_.Write("huge.html", "<A HREF=\"real.html\">r</A>");
    std::filesystem::resize_file(huge, THTMLView::kMaxFileBytes + 1);
    manualviewer::TFileLinks reader;
    platform::TStringList links, missing;
    reader.SetFileName(huge);
    EXPECT_THROW(reader.GetLinks(links, missing), platform::EInOutError);
}

TEST(RegularFileReads, TheLimitHoldsToTheByte) {
    TManualFolder folder;
    folder.Write("ten", "0123456789");
    std::string bytes;
    EXPECT_TRUE(platform::ReadRegularFile(folder.path + "ten", bytes, 10).Ok());
    EXPECT_EQ(bytes, "0123456789");
    const platform::TFileStatus over = platform::ReadRegularFile(folder.path + "ten", bytes, 9);
    EXPECT_EQ(over.Errno(), EFBIG);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(platform::ReadRegularFile(folder.path, bytes, 10).Errno(), EISDIR);
    EXPECT_EQ(platform::ReadRegularFile("/dev/null", bytes, 10).Errno(), EACCES);
}

}  // namespace
