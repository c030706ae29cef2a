#pragma once
// TDravEditMediator: moves an editor's text between the editor and the memo field of the
// entry-text row its serial control stands on. It is the serial control's edit mediator
// (journal::IEditMediator); the control decides when to load and save.
//
// Every operation does nothing (and reports "not modified", "not empty") while there is no
// editor; the editor's removal clears the reference.

#include <QObject>
#include <QPointer>

#include "journal/CustomSerialDBControl.h"

namespace mainapp::editor {

class TDravRichText;

class TDravEditMediator : public QObject, public journal::IEditMediator {
public:
    explicit TDravEditMediator(QObject* owner = nullptr);
    ~TDravEditMediator() override;

    TDravRichText* Editor() const noexcept { return editor_.data(); }
    void SetEditor(TDravRichText* editor) noexcept { editor_ = editor; }
    // The serial control this mediator serves (null: none); it becomes the control's edit
    // mediator and loads its current item.
    void SetSerialDB(journal::TCustomSerialDBControl* serial);

    // ---- journal::IEditMediator ----
    bool GetModified() override;
    void LoadFromField(platform::TBlobField& field) override;
    // True when the editor shows no visible character and no picture.
    bool IsEmpty() override;
    // The editor's fragment into the field; the modified flag is cleared before the row is
    // posted (the control sets it again when the post fails).
    void SaveToField(platform::TBlobField& field) override;
    void ClearEditor() override;
    void SetModified(bool modified) override;
    void SetReadOnly(bool readOnly) override;

private:
    QPointer<TDravRichText> editor_;
    journal::TCustomSerialDBControl* serial_ = nullptr;
};

}  // namespace mainapp::editor
