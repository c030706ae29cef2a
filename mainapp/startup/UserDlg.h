#pragma once
// The user list of the start-up: the names in order, the first selected; OK, Enter or a
// double-click chooses.

#include <QDialog>

#include <optional>
#include <string>

#include "platform/core/text/StringList.h"

class QListWidget;

namespace mainapp {

class TUserDlg : public QDialog {
public:
    explicit TUserDlg(const platform::TStrings& users, QWidget* parent = nullptr);
    std::string Selected() const;
    QListWidget* ListBox1() const noexcept { return listBox_; }

private:
    QListWidget* listBox_;
};

// Shows the user list modally: the chosen name, or nothing when cancelled.
std::optional<std::string> PickUser(const platform::TStrings& users);

}  // namespace mainapp
