#pragma once
// Data-aware controls over platform::TFieldDataLink: each shows one field of its data source's
// current record and writes what the user changes into it.
//
// Guarantees, for every control:
// - A user's change goes through the link's Edit (the source's AutoEdit); when the data set does
//   not enter edit state (AutoEdit off, a guest) the change is refused and the control shows the
//   field's value again. Changes made by code (showing a record) never write.
// - The control shows the field's value whenever the record or the field changes.
//
// TDBEdit: a line edit; its length is the field's size; characters outside Windows-1252 are
//   replaced by their closest form and the stored text is what the edit shows.
// TDBDateEdit: a date edit with a drop-down calendar; it shows and reads dates in the order and
//   with the separator of the regional settings' short date format (platform/core
//   RegionalSettings.h), as every list and page of the programs writes them, with four-digit
//   years; an empty date is a null field (ClearDate, or the field null shows it empty). Digits
//   typed over a selection start at the part where the selection starts, so a date typed over
//   the whole date becomes exactly what was typed; a digit typed with the caret in a part where
//   typing did not leave it (a click, an arrow key) replaces that part, the next ones go on.
//   Backspace or Delete over the whole date empties it, and typing then starts a new date.
// TDBCheckBox: ticked stores "1", unticked "0"; a null field shows unticked.
// TDBRadioGroup: a group of buttons; button i stores Values[i] (default "0".."n-1").
// TDBComboBox: a drop-down list that shows Items and stores the Values line of the same index;
//   with the mapping off it stores the shown text.
// TDBMemo: a read-only memo showing a text or memo field (Windows-1252) as plain text; it never
//   writes, so it needs no edit state and works for a guest as well.
//
// A small family: the controls share TDBBinding, their one way to the field link, and each is a
// few lines over a Qt widget, so they stay together with it.

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/DataLink.h"

class QButtonGroup;

namespace platform::ui {

// The link and the refusal rule the controls share.
class TDBBinding {
public:
    TDBBinding();
    TFieldDataLink& Link() noexcept { return link_; }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    void SetDataField(const std::string& name) { link_.SetFieldName(name); }
    // The field, or null while the link is inactive or the field unknown.
    TField* Field() const noexcept { return link_.Field(); }
    // Puts the data set into edit state for a user's change; false: the change is refused.
    bool BeginChange();
    // Called to show the field's value.
    std::function<void()> OnShow;

private:
    TFieldDataLink link_;
};

class TDBEdit : public QLineEdit {
public:
    explicit TDBEdit(QWidget* parent = nullptr);
    TDBBinding& Binding() noexcept { return binding_; }

private:
    void Show();
    void UserEdited(const QString& text);
    TDBBinding binding_;
    bool writing_ = false;  // a user's change is being written to the field
};

// The short date format of the regional settings (class-library letters, "/" for the date
// separator) as a Qt display format: d dd for the day, M MM MMM MMMM for the month, yyyy for the
// year however many letters it has, ddd dddd for day names, everything else literal.
QString QtDateFormat(const std::string& shortDateFormat, char dateSeparator);

class TDBDateEdit : public QDateEdit {
public:
    explicit TDBDateEdit(QWidget* parent = nullptr);
    TDBBinding& Binding() noexcept { return binding_; }
    // Empties the date: the field becomes null (refused as any other change).
    void ClearDate();
    bool IsEmpty() const { return date() == minimumDate(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Show();
    void UserChanged(const QDate& date);
    // Selects the part a digit about to be typed goes into (see the contract above).
    void PrepareDigit();
    TDBBinding binding_;
    bool showing_ = false;
    bool movedOn_ = false;  // the last digit typed completed its part and moved to the next
    int typedCaret_ = -1;   // where the last digit or separator typed left the caret; -1 after any other key
};

class TDBCheckBox : public QCheckBox {
public:
    explicit TDBCheckBox(const QString& caption, QWidget* parent = nullptr);
    TDBBinding& Binding() noexcept { return binding_; }

private:
    void Show();
    TDBBinding binding_;
};

class TDBRadioGroup : public QGroupBox {
public:
    TDBRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);
    TDBBinding& Binding() noexcept { return binding_; }
    // The checked button, -1 when none.
    int ItemIndex() const;
    QAbstractButton* Button(int index) const;

private:
    void Show();
    TDBBinding binding_;
    QButtonGroup* group_;
    QStringList values_;
};

class TDBComboBox : public QComboBox {
public:
    explicit TDBComboBox(QWidget* parent = nullptr);
    TDBBinding& Binding() noexcept { return binding_; }
    // The shown lines and the stored values (Windows-1252), line by line.
    std::vector<std::string>& Names() noexcept { return names_; }
    std::vector<std::string>& Values() noexcept { return values_; }
    // Switching the mapping on or off shows the lists again.
    void SetEnableValues(bool on);
    // Shows the lists again after Names or Values changed.
    void ReloadItems();

private:
    void Show();
    TDBBinding binding_;
    std::vector<std::string> names_, values_;
    bool enableValues_ = false;
};

class TDBMemo : public QPlainTextEdit {
public:
    explicit TDBMemo(QWidget* parent = nullptr);
    TDBBinding& Binding() noexcept { return binding_; }

private:
    void Show();
    TDBBinding binding_;
};

}  // namespace platform::ui
