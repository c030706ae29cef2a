/*
 * Puts a paged entry dialog over a logic object that holds the state: current page, captions,
 * name, lists and choices. Next, Previous and the choices that change what is shown run the same
 * round: ReadControls copies controls into the logic, the logic acts, and ShowState writes its
 * state back. The frame class handles the buttons, the name list and closing, while the derived
 * wizards build their pages and supply both functions for their own controls. Page order matters,
 * because the logic names pages by index. Closing the dialog also closes the logic.
 */
#include "journal/dialogs/hall/HallWizard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

#include "journal/analysis/HallTypes.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"

namespace journal {

using platform::ui::FromQString;
using platform::ui::ToQString;

namespace {

// Signals are blocked because clear, the first addItem and setCurrentIndex can each emit
// currentIndexChanged. The handlers of that signal call ShowState, which comes back here, so an
// unblocked refill would change the logic and recurse. An index of -1 leaves nothing selected.
void FillCombo(QComboBox* combo, const platform::TStrings& lines, int index) {
    const QSignalBlocker block(combo);
    combo->clear();
    for (int i = 0; i < lines.Count(); ++i) combo->addItem(ToQString(lines.Strings(i)));
    combo->setCurrentIndex(index);
}

// Needs no blocker: the wizard listens only to itemClicked, which refilling does not emit.
void FillList(QListWidget* list, const platform::TStrings& lines) {
    list->clear();
    for (int i = 0; i < lines.Count(); ++i) list->addItem(ToQString(lines.Strings(i)));
}

// Radio buttons with the same parent widget exclude each other, so each set of choices needs a
// parent of its own.
QRadioButton* Radio(const char* caption, const char* name, QWidget* parent, QLayout* layout) {
    auto* radio = new QRadioButton(ToQString(caption), parent);
    radio->setObjectName(name);
    layout->addWidget(radio);
    return radio;
}

}  // namespace

// ---- the frame ----

THallWizard::THallWizard(TWizardLogicBase& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
    // The constructor binds logic_ but reads nothing from it; derived constructors call ShowState
    // at their end, when the logic and their controls exist. They also replace this title.
    setWindowTitle("Hall Scales Wizard");
    notebook_ = new QStackedWidget(this);
    // Created without a parent, like the list box: the derived wizard adds both to a page's
    // layout, which makes them children of that page.
    nameEdit_ = new QLineEdit;
    nameEdit_->setObjectName("NameEdit");
    // The limit also applies to text set by code, so a longer NameText is cut when shown.
    nameEdit_->setMaxLength(40);
    listBox_ = new QListWidget;
    listBox_->setObjectName("ListBox");
    cancelBtn_ = new QPushButton("Cancel", this);
    cancelBtn_->setObjectName("CancelBtn");
    previousBtn_ = new QPushButton("<< &Previous", this);
    previousBtn_->setObjectName("PreviousBtn");
    nextBtn_ = new QPushButton(kWizardNextCaption, this);
    nextBtn_->setObjectName("NextBtn");
    // As the default button, Next is also pressed by Enter.
    nextBtn_->setDefault(true);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
    connect(nextBtn_, &QPushButton::clicked, this, [this] { NextClick(); });
    connect(previousBtn_, &QPushButton::clicked, this, [this] { PreviousClick(); });
    connect(listBox_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ListClick(item->text()); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelBtn_);
    buttons->addWidget(previousBtn_);
    buttons->addWidget(nextBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notebook_);
    layout->addLayout(buttons);
    resize(480, 330);
}

// Pages are numbered in the order of these calls, the first being 0, and logic_.Page selects by
// that number; the name is only the widget's object name. The notebook takes ownership of the
// page.
QWidget* THallWizard::AddPage(const char* name) {
    auto* page = new QWidget;
    page->setObjectName(name);
    notebook_->addWidget(page);
    return page;
}

// Runs an action that may throw and shows the exception's text. A false result means either that
// the action returned false or that it failed, and callers treat both as "stay open". The action
// must return bool, so the setters below are wrapped in lambdas that return true.
template <class TAction>
bool THallWizard::Guarded(TAction action) {
    try {
        return action();
    } catch (const std::exception& e) {
        platform::ui::MessageDlg(e.what(), platform::ui::TMsgDlgType::mtError, platform::ui::mbOK, this);
        return false;
    }
}

void THallWizard::Reset() {
    logic_.Reset();
    ShowState();
}

// Comes after Reset and before exec. ShowState puts the fresh state into the controls, so the
// dialog does not open with the previous entry's values.
void THallWizard::StartNew(const std::string& name) {
    logic_.StartNew(name);
    ShowState();
}

// The part of ShowState shared by the wizards; each derived ShowState calls it first and then sets
// its own controls.
void THallWizard::ShowCommonState() {
    notebook_->setCurrentIndex(logic_.Page);
    nextBtn_->setText(ToQString(logic_.NextCaption));
    previousBtn_->setEnabled(logic_.PreviousEnabled);
    // setText moves the cursor to the end and drops the undo history, so the editor is touched
    // only when the text really differs.
    if (FromQString(nameEdit_->text()) != logic_.NameText) nameEdit_->setText(ToQString(logic_.NameText));
    FillList(listBox_, logic_.ListLines);
}

void THallWizard::NextClick() {
    // The Next button takes the focus first, so a pending entry of the focused editor counts.
    nextBtn_->setFocus();
    // Must come before Next, which works on the logic's fields and not on the controls.
    ReadControls();
    const bool saved = Guarded([this] { return logic_.Next(); });
    // Runs after a failure too, so the page and buttons match whatever state the logic was left
    // in.
    ShowState();
    if (saved) accept();
}

// The entries of the page being left are read first; otherwise ShowState would overwrite them with
// the older values in the logic.
void THallWizard::PreviousClick() {
    ReadControls();
    logic_.Previous();
    ShowState();
}

// Takes over an existing name in place of the entry begun. Any answer but Yes changes nothing, and
// if Choose fails or returns false the wizard stays open.
void THallWizard::ListClick(const QString& name) {
    using namespace platform::ui;
    if (MessageDlg("Do you want to cancel the entry and return the doubleclicked name instead?",
                   TMsgDlgType::mtConfirmation, mbYes | mbNo, this) != mrYes)
        return;
    const std::string chosen = FromQString(name);
    if (Guarded([this, &chosen] { return logic_.Choose(chosen); })) accept();
}

// QDialog's accept and reject both end here, so the logic is closed after a save, a chosen name
// and a cancel alike, and before exec returns to the caller.
void THallWizard::done(int result) {
    nextBtn_->setFocus();
    logic_.Close();
    QDialog::done(result);
}

// ---- characters ----

TCharacterWizard::TCharacterWizard(QWidget* parent) : THallWizard(logic, parent) {
    setWindowTitle("Character Wizard");
    setObjectName("CharacterWizard");
    // Page 0 of the notebook; the list page added below is page 1.
    QWidget* intro = AddPage("Intro");
    auto* introLayout = new QVBoxLayout(intro);
    introLayout->addWidget(new QLabel("Name of the character:", intro));
    introLayout->addWidget(nameEdit_);
    animalBox_ = new QCheckBox("Animal", intro);
    animalBox_->setObjectName("AnimalBox");
    groupBox_ = new QCheckBox("Group", intro);
    groupBox_->setObjectName("GroupBox");
    introLayout->addWidget(animalBox_);
    introLayout->addWidget(groupBox_);
    introLayout->addStretch();

    QWidget* list = AddPage("List");
    auto* listLayout = new QHBoxLayout(list);
    listLayout->addWidget(listBox_);
    // A second stack beside the name list, so the list stays visible while logic.Inner switches
    // the right half: 0 is the relationship, 1 the sex.
    inner_ = new QStackedWidget(list);
    listLayout->addWidget(inner_);
    auto* relationship = new QWidget;
    relationship->setObjectName("Relationship");
    auto* relationLayout = new QVBoxLayout(relationship);
    familyCheckBox_ = new QCheckBox("Family", relationship);
    familyCheckBox_->setObjectName("FamilyCheckBox");
    familyCombo_ = new QComboBox(relationship);
    familyCombo_->setObjectName("FamilyCombo");
    relationLayout->addWidget(familyCheckBox_);
    relationLayout->addWidget(familyCombo_);
    relationLayout->addStretch();
    inner_->addWidget(relationship);
    auto* nameAndSex = new QWidget;
    nameAndSex->setObjectName("Name and sex");
    auto* sexLayout = new QVBoxLayout(nameAndSex);
    const char* captions[] = {"Male", "Female", "Indefinite", "Joint gender group"};
    const char* names[] = {"MaleRadio", "FemaleRadio", "IndefiniteRadio", "JointRadio"};
    // The position in the arrays is the value of logic.Gender: Male is 0 and Joint gender group is
    // 3. Reordering the captions would change what a choice means.
    for (int i = 0; i < 4; ++i) genderRadios_[i] = Radio(captions[i], names[i], nameAndSex, sexLayout);
    genderRadios_[0]->setChecked(true);
    sexLayout->addStretch();
    inner_->addWidget(nameAndSex);

    // Listens to clicked, which only the user causes; setChecked in ShowState does not emit it, so
    // showing the state cannot call SetFamily again.
    connect(familyCheckBox_, &QCheckBox::clicked, this, [this](bool checked) {
        // Saves what has been typed or ticked so far, because the ShowState below writes the
        // logic's values over all controls.
        ReadControls();
        Guarded([this, checked] {
            logic.SetFamily(checked);
            return true;
        });
        // If SetFamily threw, this puts the check box back to the value the logic holds.
        ShowState();
    });
    connect(familyCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 means that no row is selected, which is no choice to pass on.
        if (index < 0) return;
        ReadControls();
        Guarded([this, index] {
            logic.SetRelationIndex(index);
            return true;
        });
        ShowState();
    });
    // Only now do all the controls that ShowState touches exist.
    ShowState();
}

// Called before exec to load an existing entry. The controls change only when the name was found,
// and an exception passes to the caller, which reports it.
bool TCharacterWizard::EditCharacter(const std::string& name) {
    const bool found = logic.EditCharacter(name);
    if (found) ShowState();
    return found;
}

// The family box and combo are left out, as their handlers hand each change to the logic through
// SetFamily and SetRelationIndex.
void TCharacterWizard::ReadControls() {
    logic.NameText = FromQString(nameEdit_->text());
    logic.Animal = animalBox_->isChecked();
    logic.Group = groupBox_->isChecked();
    for (int i = 0; i < 4; ++i)
        if (genderRadios_[i]->isChecked()) logic.Gender = i;
}

void TCharacterWizard::ShowState() {
    ShowCommonState();
    animalBox_->setChecked(logic.Animal);
    groupBox_->setChecked(logic.Group);
    familyCheckBox_->setChecked(logic.Family);
    FillCombo(familyCombo_, logic.RelationLines, logic.RelationIndex);
    // Gender is used as an array index and must stay within 0 to 3. Checking one radio unchecks
    // the others, as they share a parent.
    genderRadios_[logic.Gender]->setChecked(true);
    inner_->setCurrentIndex(logic.Inner);
}

// ---- emotions ----

TEmotionWizard::TEmotionWizard(QWidget* parent) : THallWizard(logic, parent) {
    setWindowTitle("Emotion Wizard");
    setObjectName("EmotionWizard");
    QWidget* opening = AddPage("Opening");
    auto* openingLayout = new QVBoxLayout(opening);
    openingLayout->addWidget(new QLabel("Short description of the emotion:", opening));
    openingLayout->addWidget(nameEdit_);
    openingLayout->addStretch();
    QWidget* category = AddPage("Category");
    auto* categoryLayout = new QHBoxLayout(category);
    auto* left = new QVBoxLayout;
    emotionCombo_ = new QComboBox(category);
    emotionCombo_->setObjectName("EmotionCombo");
    hintLabel_ = new QLabel(category);
    hintLabel_->setObjectName("HintLabel");
    hintLabel_->setWordWrap(true);
    left->addWidget(emotionCombo_);
    left->addWidget(hintLabel_);
    left->addStretch();
    categoryLayout->addLayout(left);
    categoryLayout->addWidget(listBox_);
    // Picking a type can change the hint and the name list, so the whole state is shown again and
    // not just the combo.
    connect(emotionCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        ReadControls();
        Guarded([this, index] {
            logic.SetEmotionType(index);
            return true;
        });
        ShowState();
    });
    ShowState();
}

// Works like EditCharacter: false leaves the controls as they were, and the caller then does not
// run the dialog.
bool TEmotionWizard::EditEmotion(const std::string& name) {
    const bool found = logic.EditEmotion(name);
    if (found) ShowState();
    return found;
}

// The emotion type is not read here; it reaches the logic only through SetEmotionType when the
// combo changes.
void TEmotionWizard::ReadControls() { logic.NameText = FromQString(nameEdit_->text()); }

void TEmotionWizard::ShowState() {
    ShowCommonState();
    // EmotionType doubles as the row number in EmotionLines, so the order of those lines fixes
    // what each type value means.
    FillCombo(emotionCombo_, logic.EmotionLines, logic.EmotionType);
    hintLabel_->setText(ToQString(logic.HintText));
}

// ---- objects and locations ----

TObjectWizard::TObjectWizard(QWidget* parent) : THallWizard(logic, parent) {
    setWindowTitle("Object Wizard");
    setObjectName("ObjectWizard");
    QWidget* opening = AddPage("Opening");
    auto* openingLayout = new QVBoxLayout(opening);
    openingLayout->addWidget(new QLabel("Name of the object or location:", opening));
    openingLayout->addWidget(nameEdit_);
    openingLayout->addStretch();
    QWidget* category = AddPage("Category");
    auto* categoryLayout = new QHBoxLayout(category);
    categoryLayout->addWidget(listBox_);
    // Holds two panels beside the list: index 0 has the five location radios, index 1 the
    // architecture combo with its hint.
    inner_ = new QStackedWidget(category);
    categoryLayout->addWidget(inner_);
    auto* main = new QWidget;
    main->setObjectName("Main");
    auto* mainLayout = new QVBoxLayout(main);
    const char* captions[] = {"Architecture...", "Travel", "Streets", "Regions", "Nature"};
    const char* names[] = {"ArchitectureRadio", "TravelRadio", "StreetsRadio", "RegionsRadio", "NatureRadio"};
    for (int i = 0; i < 5; ++i) {
        locationRadios_[i] = Radio(captions[i], names[i], main, mainLayout);
        connect(locationRadios_[i], &QRadioButton::clicked, this, [this, i] {
            // A radio is already checked when clicked arrives, so this call stores i in
            // logic.LocationRadio before SetLocationRadio(i) runs. That function therefore cannot
            // tell a new choice from a repeated one by comparing with the field.
            ReadControls();
            Guarded([this, i] {
                logic.SetLocationRadio(i);
                return true;
            });
            ShowState();
        });
    }
    // setChecked emits no clicked, so this preselection does not reach the handler above.
    locationRadios_[0]->setChecked(true);
    mainLayout->addStretch();
    inner_->addWidget(main);
    auto* architecture = new QWidget;
    architecture->setObjectName("Architecture");
    auto* archLayout = new QVBoxLayout(architecture);
    locationCombo_ = new QComboBox(architecture);
    locationCombo_->setObjectName("LocationCombo");
    hintLabel_ = new QLabel(architecture);
    hintLabel_->setObjectName("HintLabel");
    hintLabel_->setWordWrap(true);
    archLayout->addWidget(locationCombo_);
    archLayout->addWidget(hintLabel_);
    archLayout->addStretch();
    inner_->addWidget(architecture);
    // Only a change made by the user arrives here, since FillCombo blocks the signal while
    // ShowState refills the rows.
    connect(locationCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        ReadControls();
        Guarded([this, index] {
            logic.SetArchitectureIndex(index);
            return true;
        });
        ShowState();
    });
    ShowState();
}

// False means that the name was not found and the controls were left alone.
bool TObjectWizard::EditObject(const std::string& name) {
    const bool found = logic.EditObject(name);
    if (found) ShowState();
    return found;
}

// Copies the name and the checked radio's position, so Streets gives 2. The architecture row is
// passed on by the combo's handler.
void TObjectWizard::ReadControls() {
    logic.NameText = FromQString(nameEdit_->text());
    for (int i = 0; i < 5; ++i)
        if (locationRadios_[i]->isChecked()) logic.LocationRadio = i;
}

void TObjectWizard::ShowState() {
    ShowCommonState();
    // LocationRadio indexes the five radios and must stay within 0 to 4.
    locationRadios_[logic.LocationRadio]->setChecked(true);
    FillCombo(locationCombo_, logic.ArchitectureLines, logic.ArchitectureIndex);
    hintLabel_->setText(ToQString(logic.HintText));
    inner_->setCurrentIndex(logic.Inner);
}

// ---- social interactions ----

TSocialWizard::TSocialWizard(QWidget* parent) : THallWizard(logic, parent) {
    setWindowTitle("Social Interactions Wizard");
    setObjectName("SocialWizard");
    // The social wizard lists no names: no page takes the list over, so the wizard owns it.
    listBox_->setParent(this);
    // Hidden but still needed: ShowCommonState fills the list each time the state is shown.
    listBox_->hide();
    QWidget* opening = AddPage("Opening");
    auto* openingLayout = new QVBoxLayout(opening);
    openingLayout->addWidget(new QLabel("Short description of the interaction:", opening));
    openingLayout->addWidget(nameEdit_);
    const char* kindCaptions[] = {"Agressive interaction", "Friendly interaction", "Sex"};
    const char* kindNames[] = {"AggressiveRadio", "FriendlyRadio", "SexRadio"};
    for (int i = 0; i < 3; ++i) kindRadios_[i] = Radio(kindCaptions[i], kindNames[i], opening, openingLayout);
    kindRadios_[0]->setChecked(true);
    openingLayout->addStretch();

    QWidget* category = AddPage("Category");
    auto* categoryLayout = new QVBoxLayout(category);
    inner_ = new QStackedWidget(category);
    categoryLayout->addWidget(inner_);
    // Fill functions, page names, prefixes and the kind radios above share one order: 0
    // aggression, 1 friendliness, 2 sex. The kind is also the index of the inner page, so all of
    // them must be reordered together.
    void (*fills[3])(platform::TStrings&) = {FillAggressionTypes, FillFriendlinessTypes, FillSexTypes};
    const char* pages[] = {"Agression", "Friendliness", "Sex"};
    const char* prefixes[] = {"A", "B", "C"};
    for (int kind = 0; kind < 3; ++kind) {
        auto* page = new QWidget;
        page->setObjectName(pages[kind]);
        auto* layout = new QVBoxLayout(page);
        // The group gives each radio its level as an id, so ReadControls can ask for the checked
        // level directly.
        levelGroups_[kind] = new QButtonGroup(this);
        platform::TStringList texts;
        fills[kind](texts);
        for (int level = 0; level < texts.Count(); ++level) {
            // The headings go into the layout only: levels 0 to 3 stand under the first and those
            // from 4 on under the second, with the ids unaffected.
            if (kind == 0 && level == 0) layout->addWidget(new QLabel("Non-physical aggression:", page));
            if (kind == 0 && level == 4) layout->addWidget(new QLabel("Physical aggression:", page));
            std::string text = texts.Strings(level);
            // The fourth friendliness radio reads with one blank, as a caption should.
            if (kind == 1 && level == 3) text = "Friendliness expressed through extending assistance to a character or offering to do so.";
            // Levels count from 0 but the object names from 1: kind 1 with level 3 becomes
            // B4Radio.
            const std::string name = prefixes[kind] + std::to_string(level + 1) + "Radio";
            auto* radio = new QRadioButton(ToQString(text), page);
            radio->setObjectName(QString::fromStdString(name));
            levelGroups_[kind]->addButton(radio, level);
            layout->addWidget(radio);
            // levelRadios_ must have room for every text its fill function supplies, and the
            // preselection after the loop needs at least one text per kind.
            levelRadios_[kind][level] = radio;
        }
        levelRadios_[kind][0]->setChecked(true);
        layout->addStretch();
        inner_->addWidget(page);
    }
    ShowState();
}

// Reads the levels of all three kinds, not just the one shown, so a choice survives switching to
// another kind and back. checkedId is -1 when nothing is checked, and the stored level is then
// kept.
void TSocialWizard::ReadControls() {
    logic.NameText = FromQString(nameEdit_->text());
    for (int i = 0; i < 3; ++i)
        if (kindRadios_[i]->isChecked()) logic.Kind = i;
    for (int kind = 0; kind < 3; ++kind)
        if (levelGroups_[kind]->checkedId() >= 0) logic.Level[kind] = levelGroups_[kind]->checkedId();
}

void TSocialWizard::ShowState() {
    ShowCommonState();
    kindRadios_[logic.Kind]->setChecked(true);
    // Each Level[kind] must be the index of an existing radio of that kind, because it is used
    // without a check.
    for (int kind = 0; kind < 3; ++kind) levelRadios_[kind][logic.Level[kind]]->setChecked(true);
    inner_->setCurrentIndex(logic.Inner);
}

}  // namespace journal
