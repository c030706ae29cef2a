#pragma once
// The check window: a borderless, elliptical, stay-on-top window of 400 x 200 pixels with a
// picture background, one anchor's text and the buttons Yes and No (a question) or Close (a
// task). THiddenForm is the base of all the reminder's windows: none of them ever puts a button
// on the taskbar when its HideTaskbarButton flag is set before it is shown.

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <string>

class QPushButton;

namespace reminder {

class THiddenForm : public QDialog {
public:
    explicit THiddenForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    bool HideTaskbarButton() const { return hideTaskbarButton_; }
    // Set just before showing: the window then gets no taskbar button.
    void SetHideTaskbarButton(bool hide);

private:
    bool hideTaskbarButton_ = false;
};

// A label whose text carries a shadow one pixel to the lower right.
class TShadowLabel : public QWidget {
public:
    explicit TShadowLabel(QWidget* parent = nullptr);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    void SetColors(const QColor& text, const QColor& shadow);
    void SetAlignment(Qt::Alignment alignment);
    void SetWordWrap(bool wrap);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QColor text_ = Qt::white;
    QColor shadow_ = Qt::gray;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap_ = false;
};

// Draws BITMAP at X, Y with the colour of its top-left pixel transparent: where the bitmap has
// that colour the destination's pixels remain.
void DrawTransparentBitmap(QPainter& painter, const QImage& bitmap, int x, int y);

class TRealityForm : public THiddenForm {
public:
    explicit TRealityForm(QWidget* parent = nullptr);

    // The stored physical-world answer of the question shown.
    const std::string& Answer() const { return answer_; }
    void SetAnswer(const std::string& answer) { answer_ = answer; }

    TShadowLabel* RxLabel1;
    QPushButton* YesBtn;
    QPushButton* NoBtn;
    QPushButton* CloseBtn;

    void YesBtnClick();
    void NoBtnClick();
    void CloseBtnClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadPictures();

    std::string answer_;
    QImage crystal_;  // the background tile, 200 x 200
    QImage reality_;  // the title, drawn with its top-left colour transparent
};

}  // namespace reminder
