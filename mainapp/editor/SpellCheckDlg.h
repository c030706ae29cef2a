#pragma once
// The spell check of an editor: TSpellSession walks the editor's words and changes them;
// TSpellCheckDlg shows the word that is not in the dictionary, "Change to", at most 50
// suggestions and the buttons Ignore, Ignore All, Change, Change All, Add and Close.
//
// Changes go through a QTextCursor on the editor's document, so each is one undo step and
// marks the editor modified; the serial control saves it like typing.

#include <QDialog>
#include <QMap>
#include <QTextCursor>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;

namespace mainapp::editor {

class TSpellChecker;

extern const char* const SSpellCheckDone;  // "The spelling check is complete."

class TSpellSession {
public:
    TSpellSession(QTextEdit& editor, TSpellChecker& checker);

    // Moves to the next word the checker refuses (words with digits are passed over; words met
    // before under Change All are changed on the way). False when the text has no more.
    bool Next();
    // The refused word, selected in the editor.
    const QString& Word() const noexcept { return word_; }
    QStringList Suggestions() const;

    void Ignore();
    void IgnoreAll();
    // Change and Change All leave a read-only editor (a guest's) as it is.
    void Change(const QString& to);
    void ChangeAll(const QString& to);
    // Into the user's dictionary; false when its file could not be written.
    bool Add();

private:
    void Replace(const QString& to);

    QTextEdit& editor_;
    TSpellChecker& checker_;
    QTextCursor cursor_;  // the refused word, selected
    QString word_;
    int position_ = 0;    // where the search goes on
    QMap<QString, QString> changeAll_;
};

// Over a read-only editor the dialog only shows the refused words: Change and Change All are off.
class TSpellCheckDlg : public QDialog {
public:
    TSpellCheckDlg(QTextEdit& editor, TSpellChecker& checker, QWidget* parent = nullptr);

    // Shows the first refused word; false (and the completion message) when there is none.
    bool Start();
    TSpellSession& Session() noexcept { return session_; }

    // Test hook: the replacement edit.
    QLineEdit* ChangeTo() const noexcept { return changeTo_; }
    QListWidget* Suggestions() const noexcept { return suggestions_; }
    QLabel* WordLabel() const noexcept { return word_; }

private:
    // After an answer: the next refused word, or the completion message and the end.
    void Advance();

    TSpellSession session_;
    QLabel* word_;
    QLineEdit* changeTo_;
    QListWidget* suggestions_;
};

// The menu's spell check of an editor in the entry's language: a missing dictionary is named
// in a message; otherwise the dialog runs until the text is done or closed.
void SpellCheckEditor(QTextEdit& editor, const std::string& languageCode, const std::string& userFolder,
                      QWidget* parent = nullptr, const std::string& dictionaryFolder = "/usr/share/hunspell");

}  // namespace mainapp::editor
