/*
 * Asks for a password in a modal dialog whose layout follows the font. GetAverageCharSize measures
 * the dialog's font, MulDiv turns dialog units into pixels with that measure, and PasswordQuery
 * places the controls and hands the text back through value.
 */
#include "mainapp/startup/PasswordQuery.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

#include "platform/ui/QtText.h"

namespace mainapp {

using platform::ui::FromQString;
using platform::ui::ToQString;

QSize GetAverageCharSize(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Rounded down: 363 pixels of letters give 6.
    return QSize(metrics.horizontalAdvance(letters) / 52, metrics.height());
}

namespace {
// Multiplies before dividing and rounds to nearest, so 63 * 13 / 8 = 102.375 becomes 102.
int MulDiv(int a, int b, int c) { return static_cast<int>(std::lround(static_cast<double>(a) * b / c)); }
}  // namespace

bool PasswordQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    QDialog form;
    form.setObjectName("PasswordQuery");
    form.setWindowTitle(ToQString(caption));
    const QSize ch = GetAverageCharSize(form.font());
    const int x = ch.width(), y = ch.height();
    // Across, a unit is x / 4 pixels; down, it is y / 8. A 6 by 13 character makes the form 270 by
    // 102.
    form.setFixedSize(MulDiv(180, x, 4), MulDiv(63, y, 8));
    auto* label = new QLabel(ToQString(prompt), &form);
    label->move(MulDiv(8, x, 4), MulDiv(8, y, 8));
    label->adjustSize();
    auto* edit = new QLineEdit(&form);
    edit->setObjectName("PasswordEdit");
    // Eight units in and 164 wide leaves the same eight-unit margin on the right of the 180.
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
    // The pair is centred: 38 units, a button of 50, a gap of 4, a button of 50, and 38 again.
    cancel->setGeometry(MulDiv(92, x, 4), MulDiv(41, y, 8), MulDiv(50, x, 4), MulDiv(14, y, 8));
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);
    const bool confirmed = form.exec() == QDialog::Accepted;
    // Must be read before the edit is overwritten below.
    if (confirmed) value = FromQString(edit->text());
    // Leave no copy of the password in the edit's buffer.
    edit->setText(QString(edit->text().size(), QChar('*')));
    edit->clear();
    return confirmed;
}

}  // namespace mainapp
