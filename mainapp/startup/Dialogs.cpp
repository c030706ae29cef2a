/*
 * Builds the start-up's windows by hand in Qt. The user list and the password query run modally
 * inside a plain function, which reads the result after exec returns, while the dialog still lives
 * on the stack. The splash is a plain widget instead: FindSplashPicture gives a path, and the
 * image handed to TSplashForm sets the window's size. Child widgets are created with the dialog as
 * parent, which deletes them, so the bare news need no delete.
 */
#include "mainapp/startup/Dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

#include "platform/core/files/FileSystem.h"
#include "platform/core/text/Paths.h"
#include "platform/ui/QtText.h"

namespace mainapp {

using platform::ui::FromQString;
using platform::ui::ToQString;

TUserDlg::TUserDlg(const platform::TStrings& users, QWidget* parent) : QDialog(parent) {
    setObjectName("UserDlg");
    setWindowTitle("Users");
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel("Choose from the list:", this);
    label->setObjectName("Label1");
    layout->addWidget(label);
    listBox_ = new QListWidget(this);
    listBox_->setObjectName("ListBox1");
    for (int i = 0; i < users.Count(); ++i) listBox_->addItem(ToQString(users.Strings(i)));
    // An empty list has no row to select; Selected then answers an empty string.
    if (listBox_->count() > 0) listBox_->setCurrentRow(0);
    layout->addWidget(listBox_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click takes the same way out as OK, with the clicked row as the current one.
    QObject::connect(listBox_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

std::string TUserDlg::Selected() const {
    return listBox_->currentItem() ? FromQString(listBox_->currentItem()->text()) : std::string();
}

std::optional<std::string> PickUser(const platform::TStrings& users) {
    TUserDlg dialog(users);
    // OK on an empty list is accepted with no name, so it counts as a cancel; a name returned from
    // here is never empty.
    if (dialog.exec() != QDialog::Accepted || dialog.Selected().empty()) return std::nullopt;
    return dialog.Selected();
}

TSplashForm::TSplashForm(QImage picture) : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), picture_(std::move(picture)) {
    setObjectName("SplashForm");
    // The size that holds when the picture is null; otherwise the window is exactly as large as
    // the image.
    QSize size(392, 273);
    if (!picture_.isNull()) size = picture_.size();
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    // Half of the space left over goes to each side: 392 by 273 on a 1024 by 768 screen lands at
    // 316, 247.
    setGeometry((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2, size.width(), size.height());
}

void TSplashForm::paintEvent(QPaintEvent*) {
    // A null picture leaves the bare window background.
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

std::string FindSplashPicture(const std::string& programFolder) {
    const std::string folder = platform::IncludeTrailingPathDelimiter(programFolder);
    // The order is the precedence: the first name that exists wins, so a Splash.jpg hides the
    // other two.
    for (const char* name : {"Splash.jpg", "Splash.bmp", "Resources/SPLASHBANNER.jpg"})
        if (platform::FileExists(folder + name)) return folder + name;
    return {};
}

QSize GetAverageCharSize(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Integer division drops the rest: letters 370 pixels wide give an average of 7.
    return QSize(metrics.horizontalAdvance(letters) / 52, metrics.height());
}

namespace {
// Computes a * b / c, rounded to the nearest integer with halves away from zero. The product is
// formed in double, so it cannot overflow int.
int MulDiv(int a, int b, int c) { return static_cast<int>(std::lround(static_cast<double>(a) * b / c)); }
}  // namespace

bool PasswordQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    QDialog form;
    form.setObjectName("PasswordQuery");
    form.setWindowTitle(ToQString(caption));
    const QSize ch = GetAverageCharSize(form.font());
    const int x = ch.width(), y = ch.height();
    // Positions are in dialog units: a quarter of the average character width across, an eighth of
    // its height down. A 7 by 16 character gives 315 by 126 pixels, and the layout grows with the
    // font.
    form.setFixedSize(MulDiv(180, x, 4), MulDiv(63, y, 8));
    auto* label = new QLabel(ToQString(prompt), &form);
    label->move(MulDiv(8, x, 4), MulDiv(8, y, 8));
    label->adjustSize();
    auto* edit = new QLineEdit(&form);
    edit->setObjectName("PasswordEdit");
    // The height comes from the edit's own size hint rather than from units, so it suits the
    // current style.
    edit->setGeometry(MulDiv(8, x, 4), MulDiv(19, y, 8), MulDiv(164, x, 4), edit->sizeHint().height());
    edit->setMaxLength(255);
    edit->setEchoMode(QLineEdit::Password);
    edit->setText(ToQString(value));
    edit->selectAll();
    auto* ok = new QPushButton(QObject::tr("OK"), &form);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    ok->setGeometry(MulDiv(38, x, 4), MulDiv(41, y, 8), MulDiv(50, x, 4), MulDiv(14, y, 8));
    auto* cancel = new QPushButton(QObject::tr("Cancel"), &form);
    cancel->setObjectName("CancelButton");
    cancel->setGeometry(MulDiv(92, x, 4), MulDiv(41, y, 8), MulDiv(50, x, 4), MulDiv(14, y, 8));
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);
    const bool confirmed = form.exec() == QDialog::Accepted;
    // Copied only on OK, so a cancel leaves the caller's value as it was.
    if (confirmed) value = FromQString(edit->text());
    // Leave no copy of the password in the edit's buffer.
    edit->setText(QString(edit->text().size(), QChar('*')));
    edit->clear();
    return confirmed;
}

}  // namespace mainapp
