/*
 * Walks an editor's text word by word and asks the user about each word the checker does not know.
 * The session holds the position, the current word and the replacements to repeat; the dialog
 * shows what the session found and passes each button's choice back. Every answer acts on the
 * current word first and then advances, because advancing replaces that word and its selection.
 * The walk ends with a message when no unknown word is left.
 */
#include "mainapp/editor/SpellCheckDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "mainapp/editor/SpellChecker.h"
#include "platform/ui/NamedButton.h"
#include "platform/ui/dialogs/MessageDialogs.h"
#include "platform/ui/QtText.h"

namespace mainapp::editor {

const char* const SSpellCheckDone = "The spelling check is complete.";

// Both are held by reference and must outlive the session.
TSpellSession::TSpellSession(QTextEdit& editor, TSpellChecker& checker) : editor_(editor), checker_(checker) {}

// Resumes at position_ and stops at the next unknown word, which it selects in the editor. False
// means the end was reached.
bool TSpellSession::Next() {
    QTextDocument* document = editor_.document();
    for (QTextBlock block = document->findBlock(position_); block.isValid(); block = block.next()) {
        const QString text = block.text();
        // Matters only in the first block, where the walk may resume in the middle; later blocks
        // start at or after position_, which gives 0.
        const qsizetype offset = std::max(0, position_ - block.position());
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        qsizetype from = 0;
        // The finder returns -1 after the last boundary, which ends the loop; an empty block ends
        // it at once.
        for (qsizetype to = finder.toNextBoundary(); to > 0; from = to, to = finder.toNextBoundary()) {
            // A word segment starts with a letter; blanks and punctuation are segments of their own.
            if (from < offset || !text[from].isLetter()) continue;
            const QString word = text.mid(from, to - from);
            // Words with a digit in them, such as "mp3", are not checked.
            if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); })) continue;
            cursor_ = QTextCursor(document);
            cursor_.setPosition(block.position() + static_cast<int>(from));
            cursor_.setPosition(block.position() + static_cast<int>(to), QTextCursor::KeepAnchor);
            // Moved past the word before anything is decided, so the next call goes on behind it
            // whatever the user answers.
            position_ = block.position() + static_cast<int>(to);
            // Looked up before the checker is asked, so later occurrences change without a
            // question. Replace leaves position_ behind the inserted text, so a replacement
            // containing the old word is not changed again.
            if (changeAll_.contains(word)) {
                Replace(changeAll_.value(word));
                return Next();  // the block's text changed: walk it again from here
            }
            if (checker_.Check(word)) continue;
            word_ = word;
            editor_.setTextCursor(cursor_);
            return true;
        }
        // The length includes the block's separator: a block at 10 holding "abc" has length 4, and
        // the walk goes on at 14.
        position_ = block.position() + block.length();
    }
    // With an empty word, Change and ChangeAll do nothing, so the last selection cannot be
    // overwritten once the walk is over.
    word_.clear();
    return false;
}

QStringList TSpellSession::Suggestions() const { return checker_.Suggest(word_); }

// Nothing to do: Next has already moved past the word.
void TSpellSession::Ignore() {}

void TSpellSession::IgnoreAll() { checker_.IgnoreAll(word_); }

// Overwrites the word selected by cursor_. The position is taken from the cursor because the new
// text may differ in length. It does not test for a read-only editor; Change and ChangeAll do so
// before calling it, and Next repeats only what ChangeAll recorded.
void TSpellSession::Replace(const QString& to) {
    cursor_.insertText(to);  // one undo step; the document is modified
    position_ = cursor_.position();
}

void TSpellSession::Change(const QString& to) {
    if (!word_.isEmpty() && !editor_.isReadOnly()) Replace(to);
}

void TSpellSession::ChangeAll(const QString& to) {
    if (word_.isEmpty() || editor_.isReadOnly()) return;
    changeAll_.insert(word_, to);
    Replace(to);
}

bool TSpellSession::Add() { return checker_.Add(word_); }

TSpellCheckDlg::TSpellCheckDlg(QTextEdit& editor, TSpellChecker& checker, QWidget* parent)
    : QDialog(parent), session_(editor, checker) {
    setObjectName("SpellCheckDlg");
    setWindowTitle("Spell Check");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Not in dictionary:"), 0, 0);
    word_ = new QLabel;
    word_->setObjectName("WordLabel");
    grid->addWidget(word_, 0, 1);
    grid->addWidget(new QLabel("Change to:"), 1, 0);
    changeTo_ = new QLineEdit;
    changeTo_->setObjectName("ChangeToEdit");
    grid->addWidget(changeTo_, 1, 1);
    grid->addWidget(new QLabel("Suggestions:"), 2, 0, Qt::AlignTop);
    suggestions_ = new QListWidget;
    suggestions_->setObjectName("SuggestionList");
    grid->addWidget(suggestions_, 2, 1);
    auto* buttons = new QVBoxLayout;
    grid->addLayout(buttons, 0, 2, 3, 1);
    // The button is made without a parent; adding it to the layout, which already belongs to the
    // dialog, hands it over. The action is captured by value because the parameter is gone by the
    // time of a click.
    auto button = [&](const char* name, const char* caption, std::function<void()> action) {
        auto* b = platform::ui::NamedButton(nullptr, caption, name);
        buttons->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, this, [action] { action(); });
        return b;
    };
    button("IgnoreBtn", "&Ignore", [this] {
        session_.Ignore();
        Advance();
    });
    button("IgnoreAllBtn", "I&gnore All", [this] {
        session_.IgnoreAll();
        Advance();
    });
    // As the default button it is triggered by Enter, applying whatever the edit field holds,
    // typed or picked.
    button("ChangeBtn", "&Change", [this] {
        session_.Change(changeTo_->text());
        Advance();
    })->setDefault(true);
    button("ChangeAllBtn", "Change A&ll", [this] {
        session_.ChangeAll(changeTo_->text());
        Advance();
    });
    button("AddBtn", "&Add", [this] {
        // A failed Add is reported, and the check still goes on to the next word.
        if (!session_.Add())
            platform::ui::MessageDlg("The word could not be added to your dictionary.", platform::ui::TMsgDlgType::mtError,
                                     platform::ui::mbOK, this);
        Advance();
    });
    button("CloseBtn", "Close", [this] { reject(); });
    // A text that may not be written (a guest's) is only checked.
    if (editor.isReadOnly()) {
        // findChild searches the dialog's children by object name, so this must come after the
        // buttons have been created and laid out.
        for (const char* name : {"ChangeBtn", "ChangeAllBtn"}) findChild<QPushButton*>(name)->setEnabled(false);
        changeTo_->setReadOnly(true);
    }
    buttons->addStretch();
    QObject::connect(suggestions_, &QListWidget::currentTextChanged, changeTo_, &QLineEdit::setText);
}

bool TSpellCheckDlg::Start() {
    if (session_.Next()) {
        word_->setText(session_.Word());
        suggestions_->clear();
        suggestions_->addItems(session_.Suggestions());
        // Set after the list is filled, because clearing the list can send an empty text to the
        // field through the connection. Without suggestions the word itself is offered for
        // editing.
        changeTo_->setText(suggestions_->count() > 0 ? suggestions_->item(0)->text() : session_.Word());
        if (suggestions_->count() > 0) suggestions_->setCurrentRow(0);
        return true;
    }
    // The check is over: the dialog goes first, so the message stands alone over the text checked
    // instead of in front of the last word's question.
    hide();
    platform::ui::MessageDlg(SSpellCheckDone, platform::ui::TMsgDlgType::mtInformation, platform::ui::mbOK,
                             parentWidget());
    return false;
}

// Accepting ends exec once Start has found nothing more and shown its message.
void TSpellCheckDlg::Advance() {
    if (!Start()) accept();
}

void SpellCheckEditor(QTextEdit& editor, const std::string& languageCode, const std::string& userFolder, QWidget* parent,
                      const std::string& dictionaryFolder) {
    // The separator is added only when missing; an empty folder leaves the bare file name.
    std::string folder = userFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    TSpellChecker checker(DictionaryForLanguage(languageCode), folder + "default.udt", dictionaryFolder);
    if (!checker.Open()) {
        platform::ui::MessageDlg(platform::ui::FromQString(checker.ErrorText()), platform::ui::TMsgDlgType::mtError,
                                 platform::ui::mbOK, parent);
        return;
    }
    // Declared after the checker, so it is destroyed first and its session never refers to a
    // checker that is gone.
    TSpellCheckDlg dialog(editor, checker, parent);
    // The first search runs before the dialog opens, so a text without unknown words shows just
    // the closing message.
    if (dialog.Start()) dialog.exec();
}

}  // namespace mainapp::editor
