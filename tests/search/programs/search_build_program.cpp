// A full index build with the "Building" window, for the GUI test: argv[1] is an empty folder.
// The first build runs slowly (each record waits in the field filter) so that the test can press
// Cancel; the second runs at full speed and its window closes by itself. The program reports on
// its standard output:
//   "shown <x> <y>"   the window is up; (x, y) is the Cancel button's centre in the window
//   "first <0|1>"     whether the cancelled build left a Properties record
//   "second <n> <0|1> <0|1>"  windows created so far, Properties present, a window still open

#include <QApplication>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/base/FileSession.h"
#include "engine/dataset/StrataSession.h"
#include "engine/dataset/StrataTable.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/ui/program/Application.h"
#include "search/index/HTMLFieldParser.h"
#include "search/index/MakeDictionary.h"
#include "search/ui/MakeProgress.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    platform::ui::TApplication app(argc, argv);
    const std::string folder = argv[1];
    engine::TStrataEngine engine;
    engine::StartEngineSession();
    std::filesystem::create_directories(folder + "/private");
    engine::SetPrivateDirectory(folder + "/private");
    int windows = 0;
    {
        platform::TComponent module(nullptr);
        {
            engine::TStrataTable maker;
            maker.SetDatabaseName(folder);
            maker.SetTableName("TextField.DAT");
            maker.FieldDefs().Add("JournalID", platform::ftInteger, 0, true);
            maker.FieldDefs().Add("ChapterID", platform::ftInteger, 0, true);
            maker.FieldDefs().Add("Description", platform::ftMemo);
            maker.FieldDefs().Add("DescriptionID", platform::ftAutoInc);
            maker.IndexDefs().Add("", "JournalID;ChapterID", platform::ixPrimary);
            maker.IndexDefs().Add("ndxDescriptionID", "DescriptionID", platform::ixUnique);
            maker.CreateTable();
        }
        auto* text = new engine::TStrataTable(&module);
        text->SetDatabaseName(folder);
        text->SetTableName("TextField.DAT");
        text->SetIndexName("ndxDescriptionID");
        text->Open();
        for (int i = 1; i <= 400; ++i) {
            text->Append();
            text->FieldByName("JournalID")->SetAsInteger(i);
            text->FieldByName("ChapterID")->SetAsInteger(1);
            text->FieldByName("Description")->SetAsString("<p>dream " + std::to_string(i) + " of the night</p>");
            text->Post();
        }
        auto* source = new platform::TDataSource(&module);
        source->SetDataSet(text);
        auto* words = new engine::TStrataTable(&module);
        words->SetDatabaseName(folder);
        words->SetTableName(search::kWordsTableName);

        search::THTMLFieldParser parser;
        bool slow = true;
        auto* make = new search::TMakeDictionary(&module);
        make->SetStrictChecking(false);
        make->SetFieldNames({"Description"});
        make->SetIndexFieldName("DescriptionID");
        make->SetMinOrdIndex(1);
        make->SetMinWordLen(2);
        make->SetWordsTable(words);
        make->OnProcessField = [&](search::TAbstractDictionary* sender, platform::TField*, std::int32_t location) {
            if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(25));
            parser.Process(*sender, text->FieldByName("Description")->AsString(), location);
        };
        make->SetDataSource(source);

        auto* progress = new search::ui::TMakeProgress(&module);
        progress->SetMaker(make);
        progress->SetRefreshInterval(100);
        progress->OnFormCreate = [&](search::ui::TMakeProgress* p) {
            ++windows;
            if (!slow) return;
            const QPoint centre = p->Form()->CancelButton()->geometry().center();
            std::printf("shown %d %d\n", centre.x(), centre.y());
            std::fflush(stdout);
        };

        make->Execute();
        std::printf("first %d\n", search::HasProperties(*words) ? 1 : 0);
        std::fflush(stdout);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        slow = false;
        make->Execute();
        std::printf("second %d %d %d\n", windows, search::HasProperties(*words) ? 1 : 0, progress->Form() != nullptr ? 1 : 0);
        std::fflush(stdout);
    }
    engine::EndEngineSession();
    return 0;
}
