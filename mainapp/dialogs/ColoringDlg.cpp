/*
 * Lets the user set three colours as text and see them on sample widgets. A dropped name, a picked
 * colour and LoadColors take the same path: the text goes into a field, then ShowSample converts
 * the texts and paints the samples. The fields' texts are the only record of the choice, and
 * colours are worked out from them afresh each time. Typing alone repaints nothing; typed text
 * shows at the next ShowSample. SaveColors writes the texts without converting them.
 */
#include "mainapp/dialogs/ColoringDlg.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include "journal/ColorNames.h"
#include "platform/core/Exceptions.h"
#include "platform/core/settings/IniFile.h"
#include "platform/ui/Palette.h"
#include "platform/ui/QtText.h"
#include "platform/ui/dialogs/MessageDialogs.h"

namespace mainapp {

using platform::ui::FromQString;
using platform::ui::ToQString;

namespace {

// The list shows the names in this order. A dropped name ends up in ColorNameToColor, so an entry
// added here must be one that function reads.
const char* const kSystemColorNames[] = {
    "clActiveBorder", "clActiveCaption", "clAppWorkSpace", "clBackground",    "clBtnFace",
    "clBtnHighlight", "clBtnShadow",     "clBtnText",      "clCaptionText",   "clGrayText",
    "clHighlight",    "clHighlightText", "clInactiveBorder", "clInactiveCaption", "clInactiveCaptionText",
    "clMenu",         "clMenuText",      "clScrollBar",    "clWindow",        "clWindowFrame",
    "clWindowText"};

bool CarriesName(const QMimeData* data) { return data != nullptr && data->hasFormat(kColorNameMimeType); }

// Changes one role in a copy of the widget's palette, so its other colours stay. Without the
// automatic fill a plain widget would not draw its Window colour itself.
void Paint(QWidget& widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(role, color);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

}  // namespace

TColorField::TColorField(QWidget* parent) : QLineEdit(parent) { setAcceptDrops(true); }

void TColorField::dragEnterEvent(QDragEnterEvent* event) {
    // The QLineEdit handler is not called, so a drag of ordinary text, which a line edit would
    // normally take, is refused.
    if (CarriesName(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void TColorField::dragMoveEvent(QDragMoveEvent* event) {
    // The test is repeated for moves because QLineEdit's own move handler would judge the drag by
    // its plain text.
    if (CarriesName(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void TColorField::dropEvent(QDropEvent* event) {
    if (!CarriesName(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const std::string name = event->mimeData()->data(kColorNameMimeType).toStdString();
    // The field does not change its own text; the owner's callback does, and can then refresh the
    // samples.
    if (OnDropName) OnDropName(*this, name);
}

void TColorField::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base class goes first, so its word selection is finished before the callback opens a
    // modal picker.
    QLineEdit::mouseDoubleClickEvent(event);
    if (OnDblClick) OnDblClick(*this);
}

TColorNameList::TColorNameList(QWidget* parent) : QListWidget(parent) {
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    // Copying keeps the name in the list; a move would remove the dragged row after the drop.
    setDefaultDropAction(Qt::CopyAction);
}

QStringList TColorNameList::mimeTypes() const { return {QString::fromLatin1(kColorNameMimeType)}; }

QMimeData* TColorNameList::mimeData(const QList<QListWidgetItem*>& items) const {
    // With no data the item view starts no drag.
    if (items.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    // Just the first item is carried, since a field holds a single colour.
    const QString name = items.front()->text();
    data->setData(kColorNameMimeType, name.toLatin1());
    data->setText(name);
    return data;
}

QMimeData* TColorNameList::DragData() const { return mimeData(selectedItems()); }

TColoringDlg::TColoringDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Colors Dialog"));
    auto* layout = new QVBoxLayout(this);
    panel1_ = new QFrame(this);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel1_->setFrameShape(QFrame::Panel);
    auto* panelLayout = new QHBoxLayout(panel1_);
    panelLayout->addWidget(new QLabel(QStringLiteral("Sample panel"), panel1_));
    edit1_ = new QLineEdit(QStringLiteral("Sample editor"), panel1_);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    panelLayout->addWidget(edit1_);
    layout->addWidget(panel1_);

    auto* grid = new QGridLayout;
    // Builds one labelled row and returns its field. The callbacks capture the dialog, which is
    // also the field's parent and so outlives it.
    auto field = [this, grid](const char* label, const char* name, int row) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
        auto* edit = new TColorField(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->OnDropName = [this](TColorField& target, const std::string& colorName) {
            target.setText(ToQString(colorName));
            ShowSample();
        };
        edit->OnDblClick = [this](TColorField& target) { EditDblClick(target); };
        grid->addWidget(edit, row, 1);
        return edit;
    };
    panelEdit_ = field("Panels", "PanelEdit", 0);
    editorEdit_ = field("Editors", "EditorEdit", 1);
    iconbarEdit_ = field("Iconbar", "IconbarEdit", 2);
    listBox1_ = new TColorNameList(this);
    listBox1_->setObjectName(QStringLiteral("ListBox1"));
    for (const char* name : kSystemColorNames) listBox1_->addItem(QString::fromLatin1(name));
    // The list spans rows 0 to 3. Row 3 holds no field and takes the spare height, which keeps the
    // three fields together at the top.
    grid->addWidget(listBox1_, 0, 2, 4, 1);
    grid->setRowStretch(3, 1);
    layout->addLayout(grid, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // These defaults are set without ShowSample, so the samples keep their ordinary look until
    // LoadColors or a first change.
    panelEdit_->setText(QStringLiteral("clBtnFace"));
    editorEdit_->setText(QStringLiteral("clWindow"));
    iconbarEdit_->setText(QStringLiteral("clAppWorkSpace"));
    // The argument is both the colour the picker starts with and its result. A cancelled picker
    // returns an invalid colour, and the argument then stays untouched.
    PickColor = [this](QColor& color) {
        const QColor chosen = QColorDialog::getColor(color, this);
        if (!chosen.isValid()) return false;
        color = chosen;
        return true;
    };
}

void TColoringDlg::LoadColors(const std::string& iniFile) {
    platform::TIniFile ini(iniFile);
    panelEdit_->setText(ToQString(ini.ReadString("Colors", "Panel", "clBtnFace")));
    editorEdit_->setText(ToQString(ini.ReadString("Colors", "Editor", "clWindow")));
    iconbarEdit_->setText(ToQString(ini.ReadString("Colors", "Iconbar", "clAppWorkSpace")));
    ShowSample();
}

void TColoringDlg::SaveColors(const std::string& iniFile) {
    platform::TIniFile ini(iniFile);
    ini.WriteString("Colors", "Panel", FromQString(panelEdit_->text()));
    ini.WriteString("Colors", "Editor", FromQString(editorEdit_->text()));
    ini.WriteString("Colors", "Iconbar", FromQString(iconbarEdit_->text()));
}

void TColoringDlg::ShowSample() {
    struct TSample {
        TColorField* field;
        QWidget* sample;
        QPalette::ColorRole role;
    };
    // The icon bar has no sample widget of its own: the dialog's background shows its colour,
    // while the panel fills itself with the panel colour.
    const TSample samples[] = {{panelEdit_, panel1_, QPalette::Window},
                               {editorEdit_, edit1_, QPalette::Base},
                               {iconbarEdit_, this, QPalette::Window}};
    for (const TSample& s : samples) {
        try {
            const platform::TColor color = journal::ColorNameToColor(FromQString(s.field->text()));
            Paint(*s.sample, s.role, platform::ui::ToQColor(color));
        } catch (const platform::EConvertError& e) {
            platform::ui::MessageDlg(e.Message(), platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, this);
            // Stopping here gives one message per call. With a bad text in Editors, for example,
            // the panel is already painted, while the editor and icon bar samples keep their
            // earlier colours.
            return;
        }
    }
}

void TColoringDlg::EditDblClick(TColorField& field) {
    QColor color = Qt::white;
    try {
        color = platform::ui::ToQColor(journal::ColorNameToColor(FromQString(field.text())));
    } catch (const platform::EConvertError&) {
        // A text that is no colour starts the picker at white.
    }
    // A missing or cancelled picker leaves both the text and the samples alone.
    if (!PickColor || !PickColor(color)) return;
    field.setText(ToQString(journal::ColorToString(platform::ui::FromQColor(color))));
    ShowSample();
}

}  // namespace mainapp
