#include "platform/ui/program/TestDriverLink.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QBarSet>
#include <QChartView>
#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QPieSeries>
#include <QPieSlice>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <sstream>

namespace platform::ui {

namespace {

// The marks, by name: milliseconds on the steady clock of the latest, and how many were made.
struct TMark {
    long long ms = 0;
    long long count = 0;
};
struct TMarks {
    std::mutex lock;
    std::map<std::string, TMark> at;
};
TMarks& Marks() {
    static TMarks marks;
    return marks;
}

// TEXT as one field: tabs and line breaks become blanks.
std::string Field(const QString& text) {
    std::string field = text.toStdString();
    for (char& c : field)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return field;
}

std::string Rect(const QRect& r) {
    return std::to_string(r.x()) + " " + std::to_string(r.y()) + " " + std::to_string(r.width()) + " " +
           std::to_string(r.height());
}

// What a widget shows as its text; a password field tells only how long its text is.
std::string WidgetText(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->echoMode() == QLineEdit::Normal ? Field(edit->text())
                                                     : "length " + std::to_string(edit->text().size());
    if (auto* label = qobject_cast<QLabel*>(widget)) return Field(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return Field(button->text()) + (button->isChecked() ? " [checked]" : "");
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return Field(combo->currentText());
    if (auto* text = qobject_cast<QTextEdit*>(widget)) return Field(text->toPlainText());
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) return Field(plain->toPlainText());
    return "";
}

std::string Windows() {
    std::string answer = "windows";
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        answer += "\t" + std::to_string(window->winId()) + " " + Rect(window->frameGeometry()) + " " +
                  window->metaObject()->className() + " " + Field(window->windowTitle());
    }
    return answer;
}

std::string Widget(const std::string& path) {
    QWidget* widget = TTestDriverLink::FindWidget(path);
    if (widget == nullptr) return "widget " + path + "\tnone";
    const QRect onScreen(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return "widget " + path + "\t" + widget->metaObject()->className() + "\t" + Rect(onScreen) + "\t" +
           (widget->isVisible() ? "1" : "0") + "\t" + WidgetText(widget);
}

// The links of a text editor, each where its first character shows on the screen.
std::string Anchors(const std::string& path) {
    std::string answer = "anchors " + path;
    auto* edit = qobject_cast<QTextEdit*>(TTestDriverLink::FindWidget(path));
    if (edit == nullptr) return answer + "\tnone";
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isAnchor()) continue;
            QTextCursor cursor(edit->document());
            cursor.setPosition(fragment.position());
            const QRect caret = edit->cursorRect(cursor);
            const QPoint topLeft = edit->viewport()->mapToGlobal(caret.topLeft());
            answer += "\t" + Field(fragment.charFormat().anchorHref()) + " " +
                      Rect(QRect(topLeft, caret.size()));
        }
    return answer;
}

// The rows of a list, grid or tree view, by the text of their first column.
std::string Items(const std::string& path) {
    std::string answer = "items " + path;
    auto* view = qobject_cast<QAbstractItemView*>(TTestDriverLink::FindWidget(path));
    if (view == nullptr || view->model() == nullptr) return answer + "\tnone";
    const QAbstractItemModel& model = *view->model();
    for (int row = 0; row < model.rowCount(view->rootIndex()); ++row)
        answer += "\t" + Field(model.index(row, 0, view->rootIndex()).data().toString());
    return answer;
}

// The values of a chart: per bar set "<label>=<v>,<v>,...", per pie slice "<label>=<v>".
std::string Chart(const std::string& path) {
    std::string answer = "chart " + path;
    auto* view = qobject_cast<QChartView*>(TTestDriverLink::FindWidget(path));
    if (view == nullptr || view->chart() == nullptr) return answer + "\tnone";
    for (QAbstractSeries* series : view->chart()->series()) {
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(series)) {
            // The categories the values stand for, when an axis names them.
            for (QAbstractAxis* axis : bars->attachedAxes())
                if (auto* names = qobject_cast<QBarCategoryAxis*>(axis))
                    answer += "\tcategories=" + Field(names->categories().join(','));
            for (QBarSet* set : bars->barSets()) {
                std::string values;
                for (int i = 0; i < set->count(); ++i)
                    values += (i == 0 ? "" : ",") + QString::number(set->at(i)).toStdString();
                answer += "\t" + Field(set->label()) + "=" + values;
            }
        }
        if (auto* pie = qobject_cast<QPieSeries*>(series))
            for (QPieSlice* slice : pie->slices())
                answer += "\t" + Field(slice->label()) + "=" + QString::number(slice->value()).toStdString();
    }
    return answer;
}

// Where TEXT shows in the text editor or item view at PATH, on the screen: in an editor its
// first occurrence (the rectangle from its first character to its end on the first character's
// line), in a list, grid or tree view the row whose first column reads exactly TEXT.
std::string Where(const std::string& question) {
    const auto tab = question.find('\t');
    const std::string path = question.substr(0, tab);
    const QString text = tab == std::string::npos ? QString() : QString::fromStdString(question.substr(tab + 1));
    const std::string answer = "where " + Field(QString::fromStdString(question));
    QWidget* widget = TTestDriverLink::FindWidget(path);
    if (auto* edit = qobject_cast<QTextEdit*>(widget); edit != nullptr && !text.isEmpty()) {
        const QTextCursor found = edit->document()->find(text, 0, QTextDocument::FindCaseSensitively);
        if (found.isNull()) return answer + "\tnone";
        QTextCursor start(edit->document());
        start.setPosition(found.selectionStart());
        QTextCursor end(edit->document());
        end.setPosition(found.selectionEnd());
        const QRect first = edit->cursorRect(start);
        const QRect last = edit->cursorRect(end);
        const int right = last.top() == first.top() ? last.left() : edit->viewport()->width();
        const QRect on(edit->viewport()->mapToGlobal(first.topLeft()), QSize(std::max(1, right - first.left()), first.height()));
        return answer + "\t" + Rect(on);
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(widget); view != nullptr && view->model() != nullptr) {
        const QAbstractItemModel& model = *view->model();
        for (int row = 0; row < model.rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = model.index(row, 0, view->rootIndex());
            if (index.data().toString() != text) continue;
            const QRect r = view->visualRect(index);
            return answer + "\t" + Rect(QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size()));
        }
        return answer + "\tnone";
    }
    // Any other widget: the shown button or label below it that reads TEXT (without its
    // accelerator's "&"), as a radio button of a group without names of its own.
    if (widget != nullptr && !text.isEmpty()) {
        auto caption = [](QWidget* child) -> QString {
            if (auto* button = qobject_cast<QAbstractButton*>(child)) return button->text();
            if (auto* label = qobject_cast<QLabel*>(child)) return label->text();
            return {};
        };
        for (QWidget* child : widget->findChildren<QWidget*>()) {
            if (!child->isVisible() || caption(child).remove('&') != text) continue;
            return answer + "\t" + Rect(QRect(child->mapToGlobal(QPoint(0, 0)), child->size())) + "\t" +
                   WidgetText(child);
        }
    }
    return answer + "\tnone";
}

// Paints every visible window at once and waits until the X server has drawn it.
std::string Painted() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) window->repaint();
    QGuiApplication::sync();
    return "painted";
}

std::string MarksAnswer() {
    std::string answer = "marks";
    std::lock_guard<std::mutex> hold(Marks().lock);
    for (const auto& [name, mark] : Marks().at)
        answer += "\t" + name + " " + std::to_string(mark.ms) + " " + std::to_string(mark.count);
    return answer;
}

// Whether PATH is a local socket that belongs to this user: a socket someone else made could
// hand the program's windows and texts to them.
bool IsOwnSocket(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

TTestDriverLink::TTestDriverLink(QObject* parent) : QObject(parent), socket_(new QLocalSocket(this)) {}

TTestDriverLink* TTestDriverLink::Connect(const std::string& socketPath, const std::string& firstLine,
                                          QObject* parent) {
    if (!IsOwnSocket(socketPath)) return nullptr;
    auto* link = new TTestDriverLink(parent);
    // Without a listener the connection fails at once; with one, a loaded machine gets time.
    link->socket_->connectToServer(QString::fromStdString(socketPath));
    if (!link->socket_->waitForConnected(5000)) {
        delete link;
        return nullptr;
    }
    link->socket_->write(QByteArray::fromStdString(firstLine + "\n"));
    link->socket_->waitForBytesWritten(5000);
    connect(link->socket_, &QLocalSocket::readyRead, link, [link] { link->ReadQuestions(); });
    connect(link->socket_, &QLocalSocket::disconnected, link, [link] { link->deleteLater(); });
    return link;
}

TTestDriverLink* TTestDriverLink::ConnectCompanion(const std::string& runtimeFolder, const std::string& program,
                                                   QObject* parent) {
    return Connect(runtimeFolder + "TestDriver", program + " " + std::to_string(::getpid()), parent);
}

void TTestDriverLink::AddAnswer(const std::string& word, TAnswer answer) { answers_[word] = std::move(answer); }

std::string TTestDriverLink::Answer(const std::string& question) const {
    const auto blank = question.find(' ');
    const std::string word = question.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : question.substr(blank + 1);
    if (word == "windows") return Windows();
    if (word == "widget") return Widget(rest);
    if (word == "anchors") return Anchors(rest);
    if (word == "items") return Items(rest);
    if (word == "chart") return Chart(rest);
    if (word == "marks") return MarksAnswer();
    if (word == "painted") return Painted();
    if (word == "where") return Where(rest);
    if (const auto own = answers_.find(word); own != answers_.end() && !word.empty()) {
        std::string answer = own->second(rest);
        for (char& c : answer)
            if (c == '\n' || c == '\r') c = ' ';
        return word + "\t" + answer;
    }
    return "unknown\t" + Field(QString::fromStdString(question));
}

void TTestDriverLink::Tell(const std::string& notice) {
    if (socket_->state() != QLocalSocket::ConnectedState) return;  // the test has ended the link
    socket_->write(QByteArray::fromStdString("told\t" + Field(QString::fromStdString(notice)) + "\n"));
    // Handed to the system before the program goes on: a test waits for it while the program
    // shows a modal box, and a kill hook ends the program right after.
    socket_->flush();
    while (socket_->bytesToWrite() > 0 && socket_->waitForBytesWritten(5000)) {
    }
}

void TTestDriverLink::ReadQuestions() {
    while (socket_->canReadLine()) {
        const std::string question = socket_->readLine().trimmed().toStdString();
        if (question.empty()) continue;
        socket_->write(QByteArray::fromStdString(Answer(question) + "\n"));
    }
    socket_->flush();
}

void TTestDriverLink::Mark(const std::string& name) {
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    std::lock_guard<std::mutex> hold(Marks().lock);
    TMark& mark = Marks().at[name];
    mark.ms = ms;
    ++mark.count;
}

QWidget* TTestDriverLink::FindWidget(const std::string& path) {
    std::vector<QString> names;
    std::istringstream parts(path);
    for (std::string name; std::getline(parts, name, '/');)
        if (!name.empty()) names.push_back(QString::fromStdString(name));
    if (names.empty()) return nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->objectName() != names[0]) continue;
        QWidget* widget = window;
        // Each further name is searched below the one before, at any depth: layouts and
        // unnamed panels between them do not count.
        for (size_t i = 1; i < names.size() && widget != nullptr; ++i) widget = widget->findChild<QWidget*>(names[i]);
        if (widget != nullptr) return widget;
    }
    return nullptr;
}

}  // namespace platform::ui
