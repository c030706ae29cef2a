#pragma once
// "About Tessaly": a picture filling the window, one line naming the program as part of the
// suite, and Close.

#include "reminder/RealityForm.h"

namespace reminder {

class TAboutBox : public THiddenForm {
public:
    explicit TAboutBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

}  // namespace reminder
