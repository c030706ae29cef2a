// Another program on a user's files: argv[1] is the user's folder, argv[2] a private folder.
// It places the whole-table locks a word search places (journal, words, entry texts) and reports
// "locks <j> <w> <t>", 1 for each lock it could place at once.

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "search/words/WordsTable.h"

namespace {

int TryLock(const std::string& folder, const std::string& name) {
    try {
        engine::TStrataTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(name);
        table.SetLockRetryCount(0);
        table.Open();
        table.LockTable();
        table.UnlockTable();
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string user = argv[1];
    engine::TStrataEngine engine;
    engine::StartEngineSession();
    std::filesystem::create_directories(argv[2]);
    engine::SetPrivateDirectory(argv[2]);
    const int journal = TryLock(user + "Journal", "Journal.DAT");
    const int words = TryLock(user + "Text index", search::kWordsTableName);
    const int text = TryLock(user + "Journal", "TextField.DAT");
    std::printf("locks %d %d %d\n", journal, words, text);
    std::fflush(stdout);
    engine::EndEngineSession();
    return 0;
}
