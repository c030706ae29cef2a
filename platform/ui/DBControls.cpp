#include "platform/ui/DBControls.h"

#include <QButtonGroup>
#include <algorithm>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/core/CodePage.h"
#include "platform/core/ScopeExit.h"
#include "platform/core/time/DateTime.h"
#include "platform/core/time/RegionalSettings.h"
#include "platform/db/Field.h"
#include "platform/ui/QtText.h"

namespace platform::ui {

namespace {

// The earliest date the edit offers stands for "no date".
const QDate kNoDate(1752, 9, 14);

}  // namespace

TDBBinding::TDBBinding() {
    auto show = [this](TFieldDataLink*) {
        if (OnShow) OnShow();
    };
    link_.OnDataChange = show;
    link_.OnActiveChange = show;
}

bool TDBBinding::BeginChange() {
    TField* field = link_.Field();
    if (field == nullptr || !link_.Edit() || !field->CanModify()) {
        if (OnShow) OnShow();
        return false;
    }
    return true;
}

// ---- line edit ----

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent) {
    binding_.OnShow = [this] { Show(); };
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { UserEdited(text); });
}

void TDBEdit::Show() {
    if (writing_) return;
    TField* field = binding_.Field();
    if (field != nullptr && field->Size() > 0) setMaxLength(field->Size());
    const QString text = field == nullptr ? QString() : ToQString(field->AsString());
    if (text != this->text()) setText(text);
}

void TDBEdit::UserEdited(const QString& text) {
    if (!binding_.BeginChange()) return;
    const std::string stored = Utf16ToWin1252(text.toStdU16String(), TUnmapped::Transliterate);
    // The field's change notice comes back here while it is written; the edit is put right below.
    {
        writing_ = true;
        TScopeExit written{[this] { writing_ = false; }};
        binding_.Field()->SetAsString(stored);
    }
    // The field may hold less than typed (a transliteration, a cut): the edit shows what it holds.
    // Blanks at the end are the exception: a text field does not keep them, but they are the
    // space before the next word the user is typing.
    const QString shown = ToQString(binding_.Field()->AsString());
    QString typed = text;
    while (typed.endsWith(QLatin1Char(' '))) typed.chop(1);
    if (shown != text && shown != typed) {
        const int cursor = cursorPosition();
        setText(shown);
        setCursorPosition(std::min(cursor, static_cast<int>(shown.size())));
    }
}

// ---- date edit ----

QString QtDateFormat(const std::string& shortDateFormat, char dateSeparator) {
    QString format;
    std::string literal;  // Windows-1252, written quoted before the next field
    const auto flush = [&] {
        if (literal.empty()) return;
        format += QLatin1Char('\'') + ToQString(literal).replace(QLatin1String("'"), QLatin1String("''")) +
                  QLatin1Char('\'');
        literal.clear();
    };
    const std::string& f = shortDateFormat;
    for (std::size_t i = 0; i < f.size();) {
        const char c = f[i];
        const char letter = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (c == '\'' || c == '"') {
            const std::size_t end = std::min(f.find(c, i + 1), f.size());
            literal += f.substr(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == '/') {
            literal += dateSeparator;
            ++i;
        } else if (letter == 'd' || letter == 'm' || letter == 'y') {
            std::size_t count = 1;
            while (i + count < f.size() && (f[i + count] | 0x20) == letter) ++count;
            i += count;
            flush();
            // A two-digit year in the edit would read 26 as 1926: the edit always has four.
            if (letter == 'y') format += "yyyy";
            else if (letter == 'd') format += QString(static_cast<int>(std::min<std::size_t>(count, 4)), QLatin1Char('d'));
            else format += QString(static_cast<int>(std::min<std::size_t>(count, 4)), QLatin1Char('M'));
        } else {
            literal += c;
            ++i;
        }
    }
    flush();
    return format;
}

TDBDateEdit::TDBDateEdit(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    const TFormatSettings& settings = FormatSettings();
    setDisplayFormat(QtDateFormat(settings.ShortDateFormat, settings.DateSeparator));
    setMinimumDate(kNoDate);
    setSpecialValueText(" ");
    binding_.OnShow = [this] { Show(); };
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate& date) { UserChanged(date); });
}

void TDBDateEdit::Show() {
    showing_ = true;
    TField* field = binding_.Field();
    if (field == nullptr || field->IsNull()) {
        setDate(kNoDate);
    } else {
        int y = 0, m = 0, d = 0;
        DecodeDate(field->AsDateTime(), y, m, d);
        setDate(QDate(y, m, d));
    }
    showing_ = false;
}

void TDBDateEdit::UserChanged(const QDate& date) {
    if (showing_) return;
    if (!binding_.BeginChange()) return;
    if (date == kNoDate || !date.isValid()) binding_.Field()->Clear();
    else binding_.Field()->SetAsDateTime(EncodeDate(date.year(), date.month(), date.day()));
}

void TDBDateEdit::ClearDate() { setDate(kNoDate); }

void TDBDateEdit::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Delete or Ctrl+Backspace empties the date, and so does Delete or Backspace over the
    // whole of it (the edit alone would show nothing while keeping the old date).
    const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    const QLineEdit* edit = lineEdit();
    if (erase && (event->modifiers() == Qt::ControlModifier ||
                  (edit->hasSelectedText() && edit->selectedText().size() == edit->text().size()))) {
        ClearDate();
        typedCaret_ = -1;
        movedOn_ = false;
        return;
    }
    // A part of the date that can take no further digit ("5" as the month) moves on by itself; the
    // separator typed after it, as in 5/6/2026, then stands for that same move and is not a second.
    const QString text = event->text();
    const bool digit = text.size() == 1 && text[0].isDigit();
    const bool separator = text.size() == 1 && text[0].isPunct();
    if (separator && movedOn_) {
        movedOn_ = false;
        return;
    }
    if (digit) PrepareDigit();
    const int section = currentSectionIndex();
    QDateEdit::keyPressEvent(event);
    movedOn_ = digit && currentSectionIndex() > section;
    typedCaret_ = digit || separator ? edit->cursorPosition() : -1;
}

void TDBDateEdit::PrepareDigit() {
    QLineEdit* edit = lineEdit();
    if (IsEmpty()) {
        // An empty date has no parts to type into: today's date lends them, and the typed parts
        // replace them one by one from the first.
        int y = 0, m = 0, d = 0;
        DecodeDate(Now(), y, m, d);
        setDate(QDate(y, m, d));
        setSelectedSection(sectionAt(0));
    } else if (edit->hasSelectedText()) {
        // Left alone, the edit keeps the parts a selection spans and puts the digit into a later one.
        edit->setCursorPosition(edit->selectionStart());
        setSelectedSection(sectionAt(currentSectionIndex()));
    } else if (edit->cursorPosition() != typedCaret_) {
        // Left alone, the edit would put the digit between those of the part, or drop it.
        setSelectedSection(sectionAt(currentSectionIndex()));
    }
}

// ---- check box ----

TDBCheckBox::TDBCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    binding_.OnShow = [this] { Show(); };
    // clicked comes from the user only; setChecked by Show does not signal it.
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        if (binding_.BeginChange()) binding_.Field()->SetAsString(checked ? "1" : "0");
    });
}

void TDBCheckBox::Show() {
    TField* field = binding_.Field();
    setChecked(field != nullptr && !field->IsNull() && field->AsString() == "1");
}

// ---- radio group ----

TDBRadioGroup::TDBRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        group_->addButton(button, i);
        layout->addWidget(button);
        values_ << QString::number(i);
    }
    binding_.OnShow = [this] { Show(); };
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (binding_.BeginChange()) binding_.Field()->SetAsString(FromQString(values_.value(id)));
    });
}

int TDBRadioGroup::ItemIndex() const { return group_->checkedId(); }

QAbstractButton* TDBRadioGroup::Button(int index) const { return group_->button(index); }

void TDBRadioGroup::Show() {
    TField* field = binding_.Field();
    const int index = field == nullptr || field->IsNull() ? -1 : values_.indexOf(ToQString(field->AsString()));
    // An exclusive group cannot uncheck its last button without this.
    group_->setExclusive(false);
    for (QAbstractButton* button : group_->buttons()) button->setChecked(group_->id(button) == index);
    group_->setExclusive(true);
}

// ---- combo box ----

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent) {
    binding_.OnShow = [this] { Show(); };
    // activated comes from the user only.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!binding_.BeginChange()) return;
        const std::size_t i = static_cast<std::size_t>(index);
        if (enableValues_) binding_.Field()->SetAsString(i < values_.size() ? values_[i] : std::string());
        else binding_.Field()->SetAsString(i < names_.size() ? names_[i] : std::string());
    });
}

void TDBComboBox::SetEnableValues(bool on) {
    enableValues_ = on;
    ReloadItems();
}

void TDBComboBox::ReloadItems() {
    clear();
    for (const std::string& name : names_) addItem(ToQString(name));
    Show();
}

void TDBComboBox::Show() {
    TField* field = binding_.Field();
    if (field == nullptr || field->IsNull()) {
        setCurrentIndex(-1);
        return;
    }
    const std::vector<std::string>& list = enableValues_ ? values_ : names_;
    const std::string value = field->AsString();
    int index = -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == value) index = static_cast<int>(i);
    setCurrentIndex(index);
}

// ---- read-only memo ----

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    binding_.Link().SetReadOnly(true);
    binding_.OnShow = [this] { Show(); };
}

void TDBMemo::Show() {
    TField* field = binding_.Field();
    // A stored memo may use CR LF; the memo shows lines either way.
    QString text = field == nullptr || field->IsNull() ? QString() : ToQString(field->AsString());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text != toPlainText()) setPlainText(text);
}

}  // namespace platform::ui
