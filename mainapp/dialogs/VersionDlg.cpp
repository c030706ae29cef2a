/*
 * Builds a resizable window with one page viewer above a Close button. The viewer exists once the
 * constructor returns, so LoadPage can be called before the window is shown.
 */
#include "mainapp/dialogs/VersionDlg.h"

#include <QVBoxLayout>

#include "mainapp/dialogs/PageWindowParts.h"
#include "platform/ui/html/HTMLView.h"

namespace mainapp {

TVersionDlg::TVersionDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Release Notes"));
    setFont(QFont(QStringLiteral("Arial")));
    auto* layout = new QVBoxLayout(this);
    htmlViewer_ = new platform::ui::THTMLView(this);
    htmlViewer_->setObjectName(QStringLiteral("HTMLViewer1"));
    // The stretch factor gives the viewer the spare height.
    layout->addWidget(htmlViewer_, 1);
    AddCloseButton(*this, *layout, "Close");
    resize(520, 420);
}

void TVersionDlg::LoadPage(const std::string& fileName) { htmlViewer_->LoadFromFile(fileName); }

}  // namespace mainapp
