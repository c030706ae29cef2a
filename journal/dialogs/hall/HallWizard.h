#pragma once
// The register wizards as forms: THallWizard (the frame with Cancel, Previous and Next, never
// shown by itself) and TCharacterWizard, TEmotionWizard, TObjectWizard on it, and TSocialWizard.
// Each form is created once, kept hidden and re-shown with exec(); its controls keep their state
// between runs. What the buttons do lives in the plain logic classes (HallWizards.h): the forms
// pass the controls' state to them and show what they answer. A save that fails shows the
// engine's error and keeps the wizard open; closing drops half-finished rows.

#include <QDialog>

#include <cstdint>
#include <string>

#include "journal/analysis/HallWizards.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace journal {

class THallWizard : public QDialog {
public:
    THallWizard(TWizardLogicBase& logic, QWidget* parent);

    void OpenTables(const std::string& hallFolder) { logic_.OpenTables(hallFolder); }
    void CloseTables() { logic_.CloseTables(); }
    void SetMode(int mode) { logic_.SetMode(mode); }
    int Mode() const noexcept { return logic_.Mode(); }
    std::int32_t SavedNameID() const noexcept { return logic_.SavedNameID(); }
    void Reset();
    void StartNew(const std::string& name);

    QPushButton* CancelBtn() const noexcept { return cancelBtn_; }
    QPushButton* PreviousBtn() const noexcept { return previousBtn_; }
    QPushButton* NextBtn() const noexcept { return nextBtn_; }
    // Test hook: the wizard's pages.
    QStackedWidget* Notebook() const noexcept { return notebook_; }
    QLineEdit* NameEdit() const noexcept { return nameEdit_; }
    QListWidget* ListBox() const noexcept { return listBox_; }

    void done(int result) override;

protected:
    // Puts the controls' state into the logic / shows the logic's state in the controls.
    virtual void ReadControls() = 0;
    virtual void ShowState() = 0;
    void ShowCommonState();
    // Runs an action of the logic; an engine error is shown and the wizard stays as it is.
    template <class TAction>
    bool Guarded(TAction action);
    QWidget* AddPage(const char* name);

    TWizardLogicBase& logic_;
    QStackedWidget* notebook_;
    QLineEdit* nameEdit_;
    QListWidget* listBox_;

private:
    void NextClick();
    void PreviousClick();
    void ListClick(const QString& name);

    QPushButton* cancelBtn_;
    QPushButton* previousBtn_;
    QPushButton* nextBtn_;
};

class TCharacterWizard : public THallWizard {
public:
    explicit TCharacterWizard(QWidget* parent = nullptr);
    std::int32_t CharacterExists(const std::string& name) { return logic.CharacterExists(name); }
    bool EditCharacter(const std::string& name);

    QCheckBox* AnimalBox() const noexcept { return animalBox_; }
    QCheckBox* GroupBox() const noexcept { return groupBox_; }
    QCheckBox* FamilyCheckBox() const noexcept { return familyCheckBox_; }
    QComboBox* FamilyCombo() const noexcept { return familyCombo_; }
    // Test hook: the pages stacked inside one page of the wizard.
    QStackedWidget* InnerNotebook() const noexcept { return inner_; }

    TCharacterWizardLogic logic;

protected:
    void ReadControls() override;
    void ShowState() override;

private:
    QCheckBox* animalBox_;
    QCheckBox* groupBox_;
    QCheckBox* familyCheckBox_;
    QComboBox* familyCombo_;
    QStackedWidget* inner_;
    QRadioButton* genderRadios_[4];
};

class TEmotionWizard : public THallWizard {
public:
    explicit TEmotionWizard(QWidget* parent = nullptr);
    std::int32_t EmotionExists(const std::string& name) { return logic.EmotionExists(name); }
    bool EditEmotion(const std::string& name);

    QComboBox* EmotionCombo() const noexcept { return emotionCombo_; }
    QLabel* HintLabel() const noexcept { return hintLabel_; }

    TEmotionWizardLogic logic;

protected:
    void ReadControls() override;
    void ShowState() override;

private:
    QComboBox* emotionCombo_;
    QLabel* hintLabel_;
};

class TObjectWizard : public THallWizard {
public:
    explicit TObjectWizard(QWidget* parent = nullptr);
    std::int32_t ObjectExists(const std::string& name) { return logic.ObjectExists(name); }
    bool EditObject(const std::string& name);

    QRadioButton* LocationRadio(int radio) const noexcept { return locationRadios_[radio]; }
    QComboBox* LocationCombo() const noexcept { return locationCombo_; }
    QLabel* HintLabel() const noexcept { return hintLabel_; }
    // Test hook: the pages stacked inside one page of the wizard.
    QStackedWidget* InnerNotebook() const noexcept { return inner_; }

    TObjectWizardLogic logic;

protected:
    void ReadControls() override;
    void ShowState() override;

private:
    QRadioButton* locationRadios_[5];
    QComboBox* locationCombo_;
    QLabel* hintLabel_;
    QStackedWidget* inner_;
};

class TSocialWizard : public THallWizard {
public:
    explicit TSocialWizard(QWidget* parent = nullptr);
    std::int32_t InteractionExists(const std::string& name) { return logic.InteractionExists(name); }

    // Test hook: the radio button of an interaction kind.
    QRadioButton* KindRadio(int kind) const noexcept { return kindRadios_[kind]; }
    // Test hook: the level radios of the aggression (0), friendliness (1) and sex (2) pages.
    QRadioButton* LevelRadio(int kind, int level) const noexcept { return levelRadios_[kind][level]; }
    // Test hook: the pages stacked inside one page of the wizard.
    QStackedWidget* InnerNotebook() const noexcept { return inner_; }

    TSocialWizardLogic logic;

protected:
    void ReadControls() override;
    void ShowState() override;

private:
    QRadioButton* kindRadios_[3];
    QRadioButton* levelRadios_[3][8] = {};
    QButtonGroup* levelGroups_[3];
    QStackedWidget* inner_;
};

}  // namespace journal
