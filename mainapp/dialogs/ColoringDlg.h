#pragma once
// TColoringDlg: "Colors Dialog", the three surface colours of the main window (panels, editors,
// icon bar), kept as texts in [Colors] of the user's Dravona.ini: a colour name ("clBtnFace") or
// "$" and eight hexadecimal digits (journal::ColorNameToColor reads both). A name is chosen by
// dragging it from the list of system colours onto a field; a double click on a field opens the
// colour picker. The samples show the colours at once; a text that is no colour is reported
// and the dialog stays usable. Nothing is written before SaveColors, which the caller runs
// after OK.

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>

#include <functional>
#include <string>

class QColor;
class QFrame;
class QMimeData;

namespace mainapp {

// The drag of a colour name carries it under this type (and as plain text).
inline constexpr const char* kColorNameMimeType = "application/x-dravona-color-name";

// A field holding a colour as text; takes a dragged colour name, and a double click asks for a
// colour.
class TColorField : public QLineEdit {
public:
    explicit TColorField(QWidget* parent = nullptr);
    std::function<void(TColorField&, const std::string& name)> OnDropName;
    std::function<void(TColorField&)> OnDblClick;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The list of colour names; pressing on a selected name and moving drags it.
class TColorNameList : public QListWidget {
public:
    explicit TColorNameList(QWidget* parent = nullptr);
    // Test hook: the drag's data for the selected name (nullptr when none is selected).
    QMimeData* DragData() const;

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
};

class TColoringDlg : public QDialog {
public:
    explicit TColoringDlg(QWidget* parent = nullptr);

    // Reads the three colours of IniFile (defaults "clBtnFace", "clWindow", "clAppWorkSpace")
    // and shows them.
    void LoadColors(const std::string& iniFile);
    // Writes the three fields' texts as they stand.
    void SaveColors(const std::string& iniFile);
    // Shows the fields' colours on the samples; a text that is no colour is reported (once per
    // call) and leaves its sample as it was.
    void ShowSample();

    // How the picker is asked: true with the colour chosen. The standard colour dialog unless a
    // test replaces it.
    std::function<bool(QColor& color)> PickColor;

    QFrame* Panel1() const noexcept { return panel1_; }
    QLineEdit* Edit1() const noexcept { return edit1_; }
    TColorField* PanelEdit() const noexcept { return panelEdit_; }
    TColorField* EditorEdit() const noexcept { return editorEdit_; }
    TColorField* IconbarEdit() const noexcept { return iconbarEdit_; }
    TColorNameList* ListBox1() const noexcept { return listBox1_; }

private:
    void EditDblClick(TColorField& field);

    QFrame* panel1_;
    QLineEdit* edit1_;
    TColorField *panelEdit_, *editorEdit_, *iconbarEdit_;
    TColorNameList* listBox1_;
};

}  // namespace mainapp
