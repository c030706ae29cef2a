/*
 * Builds a dialog with two read-only text boxes and fills them from a pair of files that share a
 * name, one ending in .txt and one in .cmm. ShowExample stores the folder and passes on to
 * LoadExample, which reads each file through ExampleText. A file that is missing or cannot be read
 * leaves its box empty and raises no error.
 */
#include "supervisor/import/dialogs/ExampleDlg.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/CodePage.h"
#include "platform/core/files/FileSystem.h"
#include "platform/core/files/Streams.h"
#include "platform/ui/QtText.h"

namespace supervisor {

namespace {

// The file's text for a plain box: Windows-1252 unless it reads as UTF-8, line breaks as the box
// takes them. An unreadable file shows as empty, like a missing one.
QString ExampleText(const std::string& fileName) {
    if (!platform::FileExists(fileName)) return {};
    std::string bytes;
    try {
        platform::TFileStream file(fileName, platform::fmOpenRead | platform::fmShareDenyNone);
        bytes.resize(static_cast<std::size_t>(file.Size()));
        file.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    } catch (const std::exception&) {
        return {};
    }
    // The encoding is judged once for the whole file, so a text mixing both would be decoded in
    // one way throughout.
    QString text = platform::LooksLikeUtf8(bytes) ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                                                  : platform::ui::ToQString(bytes);
    // Only the pair is replaced; a carriage return standing alone stays in the text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QPlainTextEdit* Memo(QWidget* parent, const char* name) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    // The example's lines are as a word processor saved them, its explanation is laid out in
    // columns: both show as written.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed("Courier New");
    // The hint lets Qt pick another fixed-width font where Courier New is not installed, which
    // keeps the columns aligned.
    fixed.setStyleHint(QFont::Monospace);
    memo->setFont(fixed);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setMinimumSize(640, 200);
    return memo;
}

}  // namespace

TExampleDlg::TExampleDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("ExampleDlg");
    setWindowTitle("Transfer Examples");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* label1 = new QLabel("Dreams saved as flat text file:", this);
    auto* label2 = new QLabel("Coding explanation:", this);
    memo1_ = Memo(this, "Memo1");
    memo2_ = Memo(this, "Memo2");
    closeBtn_ = new QPushButton("Close", this);
    closeBtn_->setObjectName("CloseBtn");

    auto* memos = new QVBoxLayout;
    memos->addWidget(label1);
    // Both boxes have stretch 1, so they share any extra height equally.
    memos->addWidget(memo1_, 1);
    memos->addWidget(label2);
    memos->addWidget(memo2_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(closeBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(memos, 1);
    layout->addLayout(bottom);

    connect(closeBtn_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

void TExampleDlg::ShowExample(const std::string& Folder) {
    // Must be set before LoadExample, which adds no separator: Examples/ and Dreams become
    // Examples/Dreams.txt.
    folder_ = Folder;
    LoadExample("Dreams");
}

void TExampleDlg::LoadExample(const std::string& Name) {
    memo1_->clear();
    memo2_->clear();
    memo1_->setPlainText(ExampleText(folder_ + Name + ".txt"));
    memo2_->setPlainText(ExampleText(folder_ + Name + ".cmm"));
}

}  // namespace supervisor
