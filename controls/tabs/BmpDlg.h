#pragma once
// A picture preview window: the picture and a "Close" button.

#include <QDialog>

class QImage;
class QLabel;

namespace controls {

class TBmpDlg : public QDialog {
public:
    explicit TBmpDlg(QWidget* parent = nullptr);
    void SetPicture(const QImage& picture);
    QLabel* Image1;
};

}  // namespace controls
