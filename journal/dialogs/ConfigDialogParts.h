#pragma once
// A family of shared parts, not one class: kept together because the chapter and the label
// configuration dialogs each build all of them.
//
// What the chapter and the label configuration dialogs share: the caption over the edited list,
// the list's command buttons (New, Rename, Up, Down, Delete), the panel with OK and Cancel, the
// wiring of the commands that act on the edited list alone, and how a failed write is shown.
// Each part keeps the object names the program tests find it by.

#include <QDialog>
#include <QPushButton>
#include <functional>

class QLabel;
class QListWidget;
class QVBoxLayout;
class QWidget;

namespace journal {

// A push button named name with caption on parent that Return does not press unless it is the
// dialog's default button.
QPushButton* ConfigButton(const char* name, const char* caption, QWidget* parent);

// "Label1": the caption over the list, in 13-pixel Arial.
QLabel* ListCaption(const char* text, QWidget* parent);

// The list's command buttons.
struct TListCommandButtons {
    QPushButton* New;
    QPushButton* Rename;
    QPushButton* Up;
    QPushButton* Down;
    QPushButton* Delete;
};
// NewBtn, RenameBtn, UpBtn, DownBtn and DeleteBtn on parent, one under the other in column and
// closed by a stretch.
TListCommandButtons MakeListCommandButtons(QWidget* parent, QVBoxLayout& column);

// "BottomPanel" with OKBtn (the default button) and CancelBtn at its right; Cancel rejects.
struct TOKCancelPanel {
    QWidget* Panel;
    QPushButton* OK;
    QPushButton* Cancel;
};
TOKCancelPanel MakeOKCancelPanel(QDialog& dialog);

// The widgets both dialogs hold, as the derived dialogs and the tests reach them; the dialog's
// constructor makes them.
class TListConfigWidgets {
public:
    QListWidget* ListBox() const noexcept { return listBox_; }
    QPushButton* NewBtn() const noexcept { return commands_.New; }
    QPushButton* RenameBtn() const noexcept { return commands_.Rename; }
    QPushButton* UpBtn() const noexcept { return commands_.Up; }
    QPushButton* DownBtn() const noexcept { return commands_.Down; }
    QPushButton* DeleteBtn() const noexcept { return commands_.Delete; }
    QPushButton* OKBtn() const noexcept { return bottom_.OK; }
    QPushButton* CancelBtn() const noexcept { return bottom_.Cancel; }

protected:
    QLabel* label1_ = nullptr;
    QListWidget* listBox_ = nullptr;
    TListCommandButtons commands_{};
    TOKCancelPanel bottom_{};
};

// New, Rename, Up and Down run on config; after each that acted, refill shows the list again.
template <typename Config>
void ConnectListCommands(QDialog& dialog, const TListCommandButtons& buttons, Config& config,
                         const std::function<void()>& refill) {
    auto command = [&](QPushButton* button, bool (Config::*run)()) {
        QObject::connect(button, &QPushButton::clicked, &dialog, [&config, run, refill] {
            if ((config.*run)()) refill();
        });
    };
    command(buttons.New, &Config::New);
    command(buttons.Rename, &Config::Rename);
    command(buttons.Up, &Config::Up);
    command(buttons.Down, &Config::Down);
}

// Runs write; an error it raises is shown, not passed on: the dialog closes all the same.
void ShowWriteFailure(const std::function<void()>& write);

}  // namespace journal
