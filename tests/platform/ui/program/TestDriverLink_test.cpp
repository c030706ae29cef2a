// The link a driving test reads a program through: it connects only to the user's own socket,
// answers questions line by line, reads without acting, and keeps a password's text to itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPieSeries>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/program/TestDriverLink.h"
#include "tests/support/TempFolder.h"

namespace {

using platform::ui::TTestDriverLink;

// Runs the event loop until READY holds; false after ten seconds.
bool Pump(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class TestDriverLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->setObjectName("MainForm");
        window_->setWindowTitle("Dravona - Robin");
        auto* layout = new QVBoxLayout(window_.get());
        auto* panel = new QWidget(window_.get());  // unnamed, between the window and its fields
        auto* inner = new QVBoxLayout(panel);
        layout->addWidget(panel);
        auto* status = new QLabel("There is one dream", panel);
        status->setObjectName("HelpPanel");
        inner->addWidget(status);
        password_ = new QLineEdit(panel);
        password_->setObjectName("Password");
        password_->setEchoMode(QLineEdit::Password);
        password_->setText("s3cret");
        inner->addWidget(password_);
        auto* name = new QLineEdit("  Robin  ", panel);
        name->setObjectName("UserName");
        inner->addWidget(name);
        auto* check = new QPushButton("Show at start up", panel);
        check->setObjectName("ShowAtStartUp");
        check->setCheckable(true);
        check->setChecked(true);
        inner->addWidget(check);
        text_ = new QTextEdit(panel);
        text_->setObjectName("Viewer");
        text_->setHtml("I was flying over the <a href=\"symbol:WATER\">water</a>\twith a <a href=\"symbol:DOG\">dog</a>.");
        inner->addWidget(text_);
        auto* list = new QListWidget(panel);
        list->setObjectName("Dreams");
        list->addItems({"Flying over water", "Lost keys"});
        inner->addWidget(list);
        auto* chart = new QChart;
        auto* bars = new QBarSeries;
        auto* family = new QBarSet("User");
        *family << 100 << 12.5;
        bars->append(family);
        chart->addSeries(bars);
        auto* pie = new QPieSeries;
        pie->append("Happy", 3);
        pie->append("Sad", 1);
        chart->addSeries(pie);
        auto* view = new QChartView(chart, panel);
        view->setObjectName("Chart");
        inner->addWidget(view);
        // Bars whose axis names the categories they stand for.
        auto* named = new QChart;
        auto* namedBars = new QHorizontalBarSeries;
        auto* user = new QBarSet("User");
        *user << 100 << 0;
        namedBars->append(user);
        named->addSeries(namedBars);
        auto* categories = new QBarCategoryAxis;
        categories->append({"Family", "Friends"});
        named->addAxis(categories, Qt::AlignLeft);
        namedBars->attachAxis(categories);
        auto* namedView = new QChartView(named, panel);
        namedView->setObjectName("Bars");
        inner->addWidget(namedView);
        window_->move(40, 30);
        window_->resize(400, 500);
        window_->show();
    }

    std::unique_ptr<QWidget> window_;
    QLineEdit* password_ = nullptr;
    QTextEdit* text_ = nullptr;
    testsupport::TTempFolder folder_{"driverlink"};
};

TEST_F(TestDriverLinkTest, ConnectsToTheUsersSocketSendsItsFirstLineAndAnswersLineByLine) {
    QLocalServer server;
    ASSERT_TRUE(server.listen(QString::fromStdString(folder_.path + "TestDriver")));
    QPointer<TTestDriverLink> link = TTestDriverLink::Connect(folder_.path + "TestDriver", "4711", window_.get());
    ASSERT_FALSE(link.isNull());
    ASSERT_TRUE(Pump([&] { return server.hasPendingConnections(); }));
    QLocalSocket* test = server.nextPendingConnection();
    ASSERT_TRUE(Pump([&] { return test->canReadLine(); }));
    EXPECT_EQ(test->readLine().toStdString(), "4711\n");

    // Two questions in one write get two answers, in order.
    test->write("widget MainForm/HelpPanel\nwidget MainForm/Password\n");
    ASSERT_TRUE(Pump([&] { return test->bytesAvailable() > 0 && test->peek(4096).count('\n') >= 2; }));
    const std::string status = test->readLine().toStdString();
    EXPECT_EQ(status.substr(0, status.find('\t')), "widget MainForm/HelpPanel");
    EXPECT_NE(status.find("\tThere is one dream\n"), std::string::npos) << status;
    const std::string password = test->readLine().toStdString();
    EXPECT_NE(password.find("\tlength 6\n"), std::string::npos) << password;
    EXPECT_EQ(password.find("s3cret"), std::string::npos) << password;

    // The test ending the connection ends the link.
    test->disconnectFromServer();
    ASSERT_TRUE(Pump([&] { return link.isNull(); }));
}

// A companion program connects to the socket of the runtime folder it is given and names itself
// and its process, so that a test listening for the main program's window id tells them apart.
TEST_F(TestDriverLinkTest, ACompanionNamesItselfAndItsProcess) {
    QLocalServer server;
    ASSERT_TRUE(server.listen(QString::fromStdString(folder_.path + "TestDriver")));
    QPointer<TTestDriverLink> link = TTestDriverLink::ConnectCompanion(folder_.path, "Leafshow", window_.get());
    ASSERT_FALSE(link.isNull());
    ASSERT_TRUE(Pump([&] { return server.hasPendingConnections(); }));
    QLocalSocket* test = server.nextPendingConnection();
    ASSERT_TRUE(Pump([&] { return test->canReadLine(); }));
    EXPECT_EQ(test->readLine().toStdString(), "Leafshow " + std::to_string(::getpid()) + "\n");
    test->write("widget MainForm/HelpPanel\n");
    ASSERT_TRUE(Pump([&] { return test->canReadLine(); }));
    EXPECT_NE(test->readLine().toStdString().find("\tThere is one dream\n"), std::string::npos);
    // Another runtime folder, without the socket: no link.
    EXPECT_EQ(TTestDriverLink::ConnectCompanion(folder_.path + "elsewhere/", "Tessaly", window_.get()), nullptr);
    test->disconnectFromServer();
    ASSERT_TRUE(Pump([&] { return link.isNull(); }));
}

// Only a socket that is there, is a socket, is no link and is the user's own is connected to;
// otherwise nothing connects and the program runs as without a driver.
TEST_F(TestDriverLinkTest, RefusesWhatIsNotTheUsersOwnSocket) {
    QLocalServer server;
    ASSERT_TRUE(server.listen(QString::fromStdString(folder_.path + "real")));
    folder_.Write("plain", "4711\n");
    ASSERT_EQ(::symlink((folder_.path + "real").c_str(), (folder_.path + "link").c_str()), 0);
    struct TCase {
        const char* name;
        const char* what;
    } cases[] = {
        {"missing", "no socket"},
        {"plain", "a plain file"},
        {"link", "a symbolic link to the user's socket"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TTestDriverLink::Connect(folder_.path + c.name, "1", window_.get()), nullptr) << c.what;
    }
    // Someone else's socket (only root can give a socket away).
    QLocalServer other;
    ASSERT_TRUE(other.listen(QString::fromStdString(folder_.path + "other")));
    if (::chown((folder_.path + "other").c_str(), 65534, 65534) == 0) {
        EXPECT_EQ(TTestDriverLink::Connect(folder_.path + "other", "1", window_.get()), nullptr);
        QCoreApplication::processEvents();
        EXPECT_FALSE(other.hasPendingConnections());
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(server.hasPendingConnections()) << "the link was followed";
}

TEST_F(TestDriverLinkTest, AnswersReadOnlyQuestions) {
    QLocalServer server;
    ASSERT_TRUE(server.listen(QString::fromStdString(folder_.path + "TestDriver")));
    TTestDriverLink* link = TTestDriverLink::Connect(folder_.path + "TestDriver", "1", window_.get());
    ASSERT_NE(link, nullptr);
    link->AddAnswer("status", [](const std::string& rest) { return "asked for [" + rest + "]\twith\ttabs"; });
    TTestDriverLink::Mark("shown");

    struct TCase {
        const char* question;
        const char* starts;    // the answer starts with this
        const char* contains;  // ... and holds this
    } cases[] = {
        {"windows", "windows\t", " QWidget Dravona - Robin"},
        {"widget MainForm/UserName", "widget MainForm/UserName\tQLineEdit\t", "\t1\t  Robin  "},
        {"widget MainForm/ShowAtStartUp", "widget MainForm/ShowAtStartUp\tQPushButton\t", "Show at start up [checked]"},
        {"widget MainForm/Viewer", "widget MainForm/Viewer\tQTextEdit\t", "flying over the water with a dog."},
        {"widget MainForm/Nowhere", "widget MainForm/Nowhere\tnone", ""},
        {"widget Elsewhere/HelpPanel", "widget Elsewhere/HelpPanel\tnone", ""},
        {"anchors MainForm/Viewer", "anchors MainForm/Viewer\tsymbol:WATER ", "\tsymbol:DOG "},
        {"anchors MainForm/HelpPanel", "anchors MainForm/HelpPanel\tnone", ""},
        {"items MainForm/Dreams", "items MainForm/Dreams\tFlying over water\tLost keys", ""},
        {"chart MainForm/Chart", "chart MainForm/Chart\tUser=100,12.5\tHappy=3\tSad=1", ""},
        {"chart MainForm/Bars", "chart MainForm/Bars\tcategories=Family,Friends\tUser=100,0", ""},
        {"marks", "marks", "\tshown "},
        {"status left pane", "status\tasked for [left pane]\twith\ttabs", ""},
        {"typekeys MainForm/UserName x", "unknown\ttypekeys MainForm/UserName x", ""},
    };
    for (const TCase& c : cases) {
        const std::string answer = link->Answer(c.question);
        EXPECT_EQ(answer.rfind(c.starts, 0), 0u) << c.question << ": " << answer;
        EXPECT_NE(answer.find(c.contains), std::string::npos) << c.question << ": " << answer;
        EXPECT_EQ(answer.find('\n'), std::string::npos) << c.question;
    }

    // Positions are the screen's: the window's field where it shows.
    const std::string where = link->Answer("widget MainForm/Password");
    auto* field = window_->findChild<QLineEdit*>("Password");
    const QPoint topLeft = field->mapToGlobal(QPoint(0, 0));
    EXPECT_NE(where.find("\t" + std::to_string(topLeft.x()) + " " + std::to_string(topLeft.y()) + " " +
                         std::to_string(field->width()) + " " + std::to_string(field->height()) + "\t"),
              std::string::npos)
        << where;
    // Reading changes nothing.
    EXPECT_EQ(password_->text(), "s3cret");
    EXPECT_EQ(window_->findChild<QLineEdit*>("UserName")->text(), "  Robin  ");
}

// A widget that counts how often it painted.
class TPaintCounter : public QWidget {
public:
    using QWidget::QWidget;
    int painted = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++painted; }
};

// Before a screenshot a test asks "painted": every visible window has painted what it shows by
// the time the answer comes, without the test running the program's event loop.
TEST_F(TestDriverLinkTest, PaintsTheShownWindowsBeforeItAnswersPainted) {
    QLocalServer server;
    ASSERT_TRUE(server.listen(QString::fromStdString(folder_.path + "TestDriver")));
    TTestDriverLink* link = TTestDriverLink::ConnectCompanion(folder_.path, "Leafshow", window_.get());
    ASSERT_NE(link, nullptr);
    auto* shown = new TPaintCounter(window_.get());
    shown->setObjectName("Shown");
    shown->resize(50, 50);
    shown->show();
    TPaintCounter hidden;
    hidden.setObjectName("Hidden");
    ASSERT_TRUE(Pump([&] { return shown->painted > 0; }));
    const int before = shown->painted;
    EXPECT_EQ(link->Answer("painted"), "painted");
    EXPECT_GT(shown->painted, before);
    EXPECT_EQ(hidden.painted, 0) << "a hidden window paints nothing";
}

// What a program tells of its own accord comes as one line "told<tab><notice>" between the
// answers, and is on its way once Tell returns: a program killed right after (a restore killed at
// a step) or blocked in a modal box has still told it.
TEST_F(TestDriverLinkTest, ToldNoticesComeBetweenTheAnswersAtOnce) {
    QLocalServer server;
    ASSERT_TRUE(server.listen(QString::fromStdString(folder_.path + "TestDriver")));
    TTestDriverLink* link = TTestDriverLink::ConnectCompanion(folder_.path, "Supervisor", window_.get());
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(Pump([&] { return server.hasPendingConnections(); }));
    QLocalSocket* test = server.nextPendingConnection();
    ASSERT_TRUE(Pump([&] { return test->canReadLine(); }));
    test->readLine();  // "Supervisor <process id>"

    // Without the program's event loop running, the line is there.
    link->Tell("message The backup\tfailed.\nTry again");
    ASSERT_TRUE(test->canReadLine() || test->waitForReadyRead(5000));
    EXPECT_EQ(test->readLine().toStdString(), "told\tmessage The backup failed. Try again\n");

    // A question the program has not read yet when it tells something is answered after the
    // notice, each on a line of its own.
    test->write("painted\n");
    test->flush();
    link->Tell("users Anna,Bert");
    std::string lines;
    ASSERT_TRUE(Pump([&] {
        while (test->canReadLine()) lines += test->readLine().toStdString();
        return lines.find("painted\n") != std::string::npos;
    }));
    EXPECT_EQ(lines, "told\tusers Anna,Bert\npainted\n");
}

// The rectangle the link gives for a text is where a click lands on that text: the test asks the
// widget itself what lies under the rectangle's middle.
TEST_F(TestDriverLinkTest, TellsWhereATextShows) {
    QLocalServer server;
    ASSERT_TRUE(server.listen(QString::fromStdString(folder_.path + "TestDriver")));
    TTestDriverLink* link = TTestDriverLink::Connect(folder_.path + "TestDriver", "1", window_.get());
    ASSERT_NE(link, nullptr);
    text_->setPlainText("A dog, a dogma and a sister with her dog.");
    auto middle = [&](const std::string& question, QPoint& at) {
        const std::vector<std::string> fields = [&] {
            std::vector<std::string> parts;
            std::istringstream in(link->Answer(question));
            for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
            return parts;
        }();
        std::istringstream rect(fields.size() >= 2 ? fields[1] : "");
        int x = 0, y = 0, w = 0, h = 0;
        if (!(rect >> x >> y >> w >> h) || w <= 0 || h <= 0) return false;
        at = QPoint(x + w / 2, y + h / 2);
        return true;
    };
    struct TCase {
        const char* text;
        int from, to;  // the characters a click in the middle may land between
    } words[] = {
        {"dog", 2, 5},            // the first of three
        {"sister", 21, 27},
        {"her dog.", 33, 41},     // words with a blank and a full stop
    };
    for (const TCase& c : words) {
        QPoint at;
        ASSERT_TRUE(middle(std::string("where MainForm/Viewer\t") + c.text, at)) << c.text;
        const int position = text_->cursorForPosition(text_->viewport()->mapFromGlobal(at)).position();
        EXPECT_GE(position, c.from) << c.text;
        EXPECT_LE(position, c.to) << c.text;
    }
    QPoint row;
    ASSERT_TRUE(middle("where MainForm/Dreams\tLost keys", row));
    auto* list = window_->findChild<QListWidget*>("Dreams");
    EXPECT_EQ(list->indexAt(list->viewport()->mapFromGlobal(row)).data().toString(), "Lost keys");

    // Below any other widget: a shown button or label by its caption, without its "&".
    auto* group = new QWidget(window_.get());
    group->setObjectName("Lucidity");
    auto* buttons = new QVBoxLayout(group);
    for (const char* caption : {"Not lucid", "&Lucid and in control"}) buttons->addWidget(new QPushButton(caption, group));
    auto* hidden = new QPushButton("Intense", group);
    hidden->setVisible(false);
    window_->layout()->addWidget(group);
    ASSERT_TRUE(Pump([&] { return group->isVisible() && group->height() > 0; }));
    QPoint button;
    ASSERT_TRUE(middle("where MainForm/Lucidity\tLucid and in control", button));
    // ... and tells the button's state as "widget" does.
    const std::string unchecked = link->Answer("where MainForm/Lucidity\tLucid and in control");
    EXPECT_EQ(unchecked.substr(unchecked.rfind('\t')), "\t&Lucid and in control") << unchecked;
    auto* lucid = qobject_cast<QPushButton*>(group->childAt(group->mapFromGlobal(button)));
    ASSERT_NE(lucid, nullptr);
    lucid->setCheckable(true);
    lucid->setChecked(true);
    const std::string checked = link->Answer("where MainForm/Lucidity\tLucid and in control");
    EXPECT_EQ(checked.substr(checked.rfind('\t')), "\t&Lucid and in control [checked]") << checked;
    QWidget* under = group->childAt(group->mapFromGlobal(button));
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(qobject_cast<QPushButton*>(under) ? qobject_cast<QPushButton*>(under)->text() : QString(),
              "&Lucid and in control");

    struct TNone {
        const char* question;
        const char* why;
    } nothing[] = {
        {"where MainForm/Viewer\tcat", "a text the editor does not hold"},
        {"where MainForm/Viewer\tDOG", "the case differs"},
        {"where MainForm/Dreams\tLost", "only part of a row"},
        {"where MainForm/HelpPanel\tThere", "a label has nothing below it"},
        {"where MainForm/Lucidity\tIntense", "a hidden button"},
        {"where MainForm/Lucidity\tLucid", "only part of a caption"},
        {"where MainForm/Nowhere\tdog", "no such widget"},
        {"where MainForm/Viewer", "no text asked for"},
    };
    for (const TNone& c : nothing) {
        const std::string answer = link->Answer(c.question);
        EXPECT_EQ(answer.size() >= 5 ? answer.substr(answer.size() - 5) : answer, "\tnone") << c.why << ": " << answer;
        EXPECT_EQ(answer.rfind("where MainForm/", 0), 0u) << answer;
    }
}

TEST_F(TestDriverLinkTest, AHiddenWindowIsNotListedNorSearched) {
    QWidget hidden;
    hidden.setObjectName("Hidden");
    hidden.setWindowTitle("Not shown");
    auto* label = new QLabel("secret", &hidden);
    label->setObjectName("Label");
    QLocalServer server;
    ASSERT_TRUE(server.listen(QString::fromStdString(folder_.path + "TestDriver")));
    TTestDriverLink* link = TTestDriverLink::Connect(folder_.path + "TestDriver", "1", window_.get());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Answer("windows").find("Not shown"), std::string::npos);
    EXPECT_EQ(link->Answer("widget Hidden/Label"), "widget Hidden/Label\tnone");
}


// A mark keeps its latest time and how often it was made, so a benchmark can count refreshes
// that come in a burst; times are the steady clock's, which another process reads alike.
TEST(TestDriverLinkMarks, KeepLatestTimeAndCount) {
    const auto field = [](const std::string& answer, const std::string& name) {
        const std::size_t at = answer.find("\t" + name + " ");
        if (at == std::string::npos) return std::string();
        const std::size_t end = answer.find('\t', at + 1);
        return answer.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    };
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    TTestDriverLink::Mark("burst once");
    for (int i = 0; i < 3; ++i) TTestDriverLink::Mark("burst thrice");
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    QWidget owner;
    QLocalServer server;
    testsupport::TTempFolder folder("driver-marks");
    ASSERT_TRUE(server.listen(QString::fromStdString(folder.path + "TestDriver")));
    TTestDriverLink* link = TTestDriverLink::Connect(folder.path + "TestDriver", "1", &owner);
    ASSERT_NE(link, nullptr);
    const std::string answer = link->Answer("marks");

    struct TCase {
        const char* name;
        long long count;
    } cases[] = {{"burst once", 1}, {"burst thrice", 3}};
    for (const TCase& c : cases) {
        std::istringstream parts(field(answer, c.name).substr(std::string(c.name).size()));
        long long ms = -1, count = -1;
        ASSERT_TRUE(parts >> ms >> count) << answer;
        EXPECT_GE(ms, before) << c.name;
        EXPECT_LE(ms, after) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
    }
    EXPECT_EQ(field(answer, "never made"), "");
}

}  // namespace
