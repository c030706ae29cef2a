/*
 * Builds the window for one exercise page and its check box. LoadMethod then shows the page and
 * looks for a framework file beside it; the caller reads the box and the file name afterwards.
 */
#include "mainapp/dialogs/MethodWizard.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "mainapp/dialogs/PageWindowParts.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/ui/html/HTMLView.h"

namespace mainapp {

TMethodWizard::TMethodWizard(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Games and methods"));
    auto* layout = new QVBoxLayout(this);
    htmlViewer_ = new platform::ui::THTMLView(this);
    htmlViewer_->setObjectName(QStringLiteral("HTMLViewer1"));
    htmlViewer_->SetLoadImages(false);
    htmlViewer_->SetDefaultBackground(Qt::white);
    SetBrowseCursor(*htmlViewer_->viewport());
    layout->addWidget(htmlViewer_, 1);
    checkBox1_ = new QCheckBox(QStringLiteral("Insert framework into editor on close"), this);
    checkBox1_->setObjectName(QStringLiteral("CheckBox1"));
    auto* row = new QHBoxLayout;
    row->addWidget(checkBox1_);
    layout->addLayout(row);
    AddCloseButton(*this, *layout, "Close");
    resize(520, 420);
}

void TMethodWizard::LoadMethod(const std::string& pageFile) {
    // ExtractFilePath keeps the closing separator, so "games/Page.htm" gives
    // "games/Framework.txt".
    frameworkFile_ = platform::ExtractFilePath(pageFile) + "Framework.txt";
    checkBox1_->setEnabled(platform::FileExists(frameworkFile_));
    htmlViewer_->LoadFromFile(pageFile);
    // The title belongs to the loaded page, so the caption can only be set after LoadFromFile.
    setWindowTitle(QStringLiteral("Games and methods - ") + htmlViewer_->documentTitle());
}

}  // namespace mainapp
