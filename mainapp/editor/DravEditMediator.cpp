/*
 * Passes calls from a serial control on to a rich text editor and carries the text between that
 * editor and a database field. SetSerialDB registers the mediator with the control, which then
 * calls back through the interface methods. The editor may come and go on its own, so each method
 * tests for it first.
 */
#include "mainapp/editor/DravEditMediator.h"

#include <QTextDocument>

#include "mainapp/editor/DravRichText.h"
#include "platform/db/BlobField.h"
#include "platform/ui/program/TestDriverLink.h"

namespace mainapp::editor {

TDravEditMediator::TDravEditMediator(QObject* owner) : QObject(owner) {}

// serial_ is a plain pointer, so the control must still exist here unless SetSerialDB(nullptr) was
// called earlier. The comparison leaves the control alone when another mediator has taken this
// one's place.
TDravEditMediator::~TDravEditMediator() {
    if (serial_ != nullptr && serial_->EditMediator() == this) serial_->SetEditMediator(nullptr);
}

void TDravEditMediator::SetSerialDB(journal::TCustomSerialDBControl* serial) {
    if (serial_ != nullptr && serial_->EditMediator() == this) serial_->SetEditMediator(nullptr);
    // Stored before registering, so that calls the control makes during SetEditMediator find the
    // mediator complete.
    serial_ = serial;
    if (serial_ != nullptr) serial_->SetEditMediator(this);
}

bool TDravEditMediator::GetModified() { return editor_ != nullptr && editor_->Modified(); }

void TDravEditMediator::LoadFromField(platform::TBlobField& field) {
    if (editor_ != nullptr) editor_->LoadFragment(field.AsString());
    platform::ui::TTestDriverLink::Mark("editor");
}

// Text made up only of spaces, no-break spaces and line ends counts as empty.
bool TDravEditMediator::IsEmpty() {
    if (editor_ == nullptr) return false;
    QString text = editor_->document()->toPlainText();
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    // A picture is the object character, which is no blank.
    return text.trimmed().isEmpty();
}

void TDravEditMediator::SaveToField(platform::TBlobField& field) {
    if (editor_ == nullptr) return;
    const std::string fragment = editor_->SaveFragment();
    // The flag is cleared before the field is assigned, so code reacting to the assignment already
    // finds the editor unmodified.
    editor_->SetModified(false);
    field.SetAsString(fragment);
}

void TDravEditMediator::ClearEditor() {
    if (editor_ != nullptr) editor_->ClearText();
}

void TDravEditMediator::SetModified(bool modified) {
    if (editor_ != nullptr) editor_->SetModified(modified);
}

void TDravEditMediator::SetReadOnly(bool readOnly) {
    if (editor_ != nullptr) editor_->setReadOnly(readOnly);
}

}  // namespace mainapp::editor
