#pragma once
// TMethodWizard: "Games and methods", shown for one use by its caller: one exercise page
// (platform::ui::THTMLView), and whether its framework goes into the editor when the window
// closes.

#include <QDialog>

#include <string>

class QCheckBox;

namespace platform::ui {
class THTMLView;
}

namespace mainapp {

class TMethodWizard : public QDialog {
public:
    explicit TMethodWizard(QWidget* parent = nullptr);

    // Shows the exercise page PageFile; "Framework.txt" beside it becomes FrameworkFile, and the
    // check box is enabled only when that file exists. The caption takes the page's title.
    void LoadMethod(const std::string& pageFile);

    const std::string& FrameworkFile() const noexcept { return frameworkFile_; }
    QCheckBox* CheckBox1() const noexcept { return checkBox1_; }
    platform::ui::THTMLView* HTMLViewer1() const noexcept { return htmlViewer_; }

private:
    std::string frameworkFile_;
    platform::ui::THTMLView* htmlViewer_;
    QCheckBox* checkBox1_;
};

}  // namespace mainapp
