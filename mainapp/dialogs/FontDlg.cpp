/*
 * Builds one box of font list, size and sample text for each entry of a fixed table and moves the
 * choices between those boxes and an ini file. One loop index ties everything together: it picks
 * the table entry, the controls in groups_ and the TGroup value, so the constructor, ReadFonts and
 * WriteFonts must walk the groups in the same order. Any change in a box, by the user or by
 * ReadFonts, passes through ResetPreview, which redraws that group's sample.
 */
#include "mainapp/dialogs/FontDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/core/settings/IniFile.h"
#include "platform/ui/QtText.h"

namespace mainapp {

using platform::ui::FromQString;
using platform::ui::ToQString;

namespace {

struct TGroupText {
    const char* caption;
    const char* combo;
    const char* spin;
    const char* preview;
    const char* fontKey;
    const char* sizeKey;
};

// The order must follow TGroup, because the index is cast to that enum: entry 2 holds the list
// texts and keys, and List is 2. A new group also needs a larger groups_ array and higher loop
// limits.
constexpr TGroupText kGroups[] = {
    {"Main Editors Font - Type and Size", "EditorCombo", "EditorSpin", "This is your font for the editors.",
     "EditorFont", "EditorSize"},
    {"Dream Grid Font - Type and Size", "DreamGridCombo", "DreamGridSpin", "This is your font for the dreams grid.",
     "DreamGridFont", "DreamGridSize"},
    {"Right Margin Lists Font - Type and Size", "ListCombo", "ListSpin",
     "This is your font for the right margin lists.", "ListFont", "ListSize"},
    {"Viewers Font - Type and Size", "ViewerCombo", "ViewerSpin", "This is your font for the viewers.", "ViewerFont",
     "ViewerSize"},
};

}  // namespace

TFontDlg::TFontDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Used Fonts"));
    fontList_.Fill();
    QStringList names;
    // The names go into the boxes in the order of fontList_, so an index found there is also the
    // right index in every combo box.
    for (int i = 0; i < fontList_.Count(); ++i) names << ToQString(fontList_.Names(i));
    auto* layout = new QVBoxLayout(this);
    for (int g = 0; g < 4; ++g) {
        const TGroupText& text = kGroups[g];
        auto* box = new QGroupBox(QString::fromLatin1(text.caption), this);
        auto* grid = new QGridLayout(box);
        TGroupControls& controls = groups_[static_cast<std::size_t>(g)];
        controls.combo = new QComboBox(box);
        controls.combo->setObjectName(QString::fromLatin1(text.combo));
        controls.combo->addItems(names);
        // A combo box selects its first item when filled; this clears it, so no face counts as
        // chosen before the settings are read.
        controls.combo->setCurrentIndex(-1);
        controls.spin = new QSpinBox(box);
        controls.spin->setObjectName(QString::fromLatin1(text.spin));
        // The spin box forces values into this range: a stored size of 72 shows as 48, and
        // WriteFonts then stores 48.
        controls.spin->setRange(6, 48);
        controls.spin->setValue(10);
        controls.preview = new QLabel(QString::fromLatin1(text.preview), box);
        controls.preview->setMinimumHeight(60);
        grid->addWidget(controls.combo, 0, 0);
        grid->addWidget(controls.spin, 0, 1);
        grid->addWidget(controls.preview, 1, 0, 1, 2);
        grid->setColumnStretch(0, 1);
        layout->addWidget(box);
        const auto group = static_cast<TGroup>(g);
        // Connected only now, when combo, spin and preview all exist, since ResetPreview uses all
        // three.
        connect(controls.combo, &QComboBox::currentIndexChanged, this, [this, group] { ResetPreview(group); });
        connect(controls.spin, &QSpinBox::valueChanged, this, [this, group] { ResetPreview(group); });
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TFontDlg::showEvent(QShowEvent* event) {
    ReadFonts();
    QDialog::showEvent(event);
}

void TFontDlg::ReadFonts() {
    if (iniFileName_.empty()) return;
    platform::TIniFile ini(iniFileName_);
    for (int g = 0; g < 4; ++g) {
        const TGroupControls& controls = groups_[static_cast<std::size_t>(g)];
        const std::string face = ini.ReadString("Fonts", kGroups[g].fontKey, "Arial");
        controls.combo->setCurrentIndex(fontList_.IndexOfShown(face));
        controls.spin->setValue(ini.ReadInteger("Fonts", kGroups[g].sizeKey, 10));
        // Needed besides the signals, which fire only on a change: if the box is still at no
        // selection and 10, and the file gives an unlisted face and 10, neither signal comes.
        ResetPreview(static_cast<TGroup>(g));
    }
}

void TFontDlg::WriteFonts() {
    platform::TIniFile ini(iniFileName_);
    for (int g = 0; g < 4; ++g) {
        const TGroupControls& controls = groups_[static_cast<std::size_t>(g)];
        ini.WriteString("Fonts", kGroups[g].fontKey, FromQString(controls.combo->currentText()));
        ini.WriteInteger("Fonts", kGroups[g].sizeKey, controls.spin->value());
    }
}

void TFontDlg::ResetPreview(TGroup group) {
    const TGroupControls& controls = groups_[group];
    // Starts from the label's own font, so attributes other than family and size stay as they are.
    QFont font = controls.preview->font();
    font.setFamily(controls.combo->currentText());
    font.setPointSize(controls.spin->value());
    controls.preview->setFont(font);
}

}  // namespace mainapp
