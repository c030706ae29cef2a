#pragma once
// TVersionDlg: "Release Notes", one page shown by platform::ui::THTMLView for one use by its
// caller.

#include <QDialog>

#include <string>

namespace platform::ui {
class THTMLView;
}

namespace mainapp {

class TVersionDlg : public QDialog {
public:
    explicit TVersionDlg(QWidget* parent = nullptr);
    void LoadPage(const std::string& fileName);
    platform::ui::THTMLView* HTMLViewer1() const noexcept { return htmlViewer_; }

private:
    platform::ui::THTMLView* htmlViewer_;
};

}  // namespace mainapp
