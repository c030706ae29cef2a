// The "Building" window offscreen, on an injected clock: when it refreshes, how it closes or
// stays, Cancel while reading, a new window for the next build, Expand and Shrink, modality.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

#include "search/ui/MakeProgress.h"
#include "tests/search/support/WordIndexTestSupport.h"

namespace search::testsupport {
namespace {

class MakeProgressTest : public WordIndexTest {
protected:
    void SetUp() override {
        WordIndexTest::SetUp();
        // The rows get the ids 1 to 12 and hold 13 different words: dream1 to dream12 and the
        // shared night.
        for (int i = 1; i <= 12; ++i) AddText(i, 1, "<p>dream" + std::to_string(i) + " night</p>");
        make_ = ProgramMake();
        filter_ = make_->OnProcessField;
        progress_ = new ui::TMakeProgress(module_.get());
        progress_->SetMaker(make_);
        progress_->Clock = [this] { return now_; };
        progress_->ProcessMessages = [this] { ++pumped_; };
        progress_->OnFormCreate = [this](ui::TMakeProgress* p) {
            ++formsCreated_;
            forms_.push_back(p->Form());
        };
    }
    void TearDown() override {
        // No event loop runs here, so pending deletions of closed windows are delivered by hand,
        // while the module and the engine still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WordIndexTest::TearDown();
    }

    TMakeDictionary* make_ = nullptr;
    TProcessFieldEvent filter_;
    ui::TMakeProgress* progress_ = nullptr;
    std::int64_t now_ = 1000;
    int pumped_ = 0;
    int formsCreated_ = 0;
    std::vector<ui::TPhaseForm*> forms_;
};

TEST_F(MakeProgressTest, AShortBuildRefreshesAtItsFirstStepAndPhaseEndsThenCloses) {
    bool visible = false;
    int writingMaximum = 0;
    Qt::WindowModality modality = Qt::NonModal;
    // The window must be sampled from inside the build, since Form() is null after Execute. Each
    // row overwrites the samples, so the checks see the state at the last row.
    make_->OnProcessField = [&](TAbstractDictionary* s, platform::TField* f, std::int32_t loc) {
        visible = progress_->Form() != nullptr && progress_->Form()->isVisible();
        writingMaximum = progress_->Form() != nullptr ? progress_->Form()->WritingGauge()->maximum() : 0;
        modality = progress_->Form() != nullptr ? progress_->Form()->windowModality() : Qt::NonModal;
        filter_(s, f, loc);
    };
    make_->Execute();
    EXPECT_TRUE(visible);
    EXPECT_EQ(writingMaximum, 1);  // an empty gauge, not Qt's busy animation
    EXPECT_EQ(modality, Qt::ApplicationModal);
    ASSERT_EQ(formsCreated_, 1);
    EXPECT_EQ(forms_[0]->RefreshCount(), 3);  // first reading step, end of reading, end of writing
    EXPECT_EQ(pumped_, 3);
    EXPECT_EQ(progress_->Form(), nullptr);
    EXPECT_EQ(forms_[0]->windowTitle(), "Building");
    EXPECT_TRUE(HasProperties(*words_));
}

TEST_F(MakeProgressTest, AClockPastTheIntervalRefreshesEveryStep) {
    make_->OnProcessField = [&](TAbstractDictionary* s, platform::TField* f, std::int32_t loc) {
        // With now_ standing still the same build refreshes 3 times; moving it on for each row
        // makes every after-record step due.
        now_ += 501;
        filter_(s, f, loc);
    };
    make_->Execute();
    ASSERT_EQ(formsCreated_, 1);
    // 12 records: the first step, 12 after-record steps, the end of reading, the end of writing.
    EXPECT_EQ(forms_[0]->RefreshCount(), 15);
}

TEST_F(MakeProgressTest, WithoutAutoCloseTheWindowStaysWithFinalFigures) {
    progress_->SetExpanded(true);
    progress_->SetAutoClose(false);
    make_->Execute();
    ui::TPhaseForm* form = progress_->Form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->CancelButton()->isVisible());
    EXPECT_TRUE(form->CloseButton()->isVisible());
    EXPECT_TRUE(form->CloseButton()->isDefault());
    EXPECT_EQ(form->WritingGauge()->value(), make_->DiskInserts());
    EXPECT_EQ(form->ReadingGauge()->value(), 12);
    // Twelve numbered words and night, which counts once although it is in each row.
    EXPECT_EQ(form->WordCountLabel()->text(), "13");
    // now_ never moves in this test, so start and end fall on the same instant.
    EXPECT_EQ(form->ElapsedLabel()->text(), "00:00:00");
    form->CloseButton()->click();
    EXPECT_EQ(progress_->Form(), nullptr);
}

TEST_F(MakeProgressTest, CancelWhileReadingStopsTheBuildAndTheNextBuildShowsANewWindow) {
    make_->OnProcessField = [&](TAbstractDictionary* s, platform::TField* f, std::int32_t loc) {
        // The click comes before row 4 is parsed, and the row is still passed on. The build stops
        // after it, which is why RecordsRead is 4 and not 3.
        if (loc == 4) progress_->Form()->CancelButton()->click();
        filter_(s, f, loc);
    };
    make_->Execute();
    EXPECT_EQ(make_->Status(), stAbort);
    EXPECT_EQ(make_->RecordsRead(), 4);
    EXPECT_EQ(progress_->Form(), nullptr);
    // A stopped build leaves the table without its properties; the complete build below writes
    // them.
    EXPECT_FALSE(HasProperties(*words_));
    ASSERT_EQ(formsCreated_, 1);
    EXPECT_TRUE(forms_[0]->CancelRequested());
    // Deletes the first window, so forms_[0] must not be used from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The cancelling wrapper would stop the second build at row 4 as well.
    make_->OnProcessField = filter_;
    make_->Execute();
    EXPECT_EQ(formsCreated_, 2);
    EXPECT_TRUE(HasProperties(*words_));
    EXPECT_EQ(progress_->Form(), nullptr);
}

TEST_F(MakeProgressTest, ExpandShrinkMenuAndDoubleClick) {
    progress_->SetAutoClose(false);
    make_->Execute();
    ui::TPhaseForm* form = progress_->Form();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->Expanded());
    EXPECT_FALSE(form->StatisticsPanel()->isVisible());
    const int small = form->height();
    // The menu texts and check marks are compared after UpdateMenu, which brings them in line with
    // the window's state.
    form->UpdateMenu();
    EXPECT_EQ(form->PopupMenu()->actions()[0]->text(), "Expand");
    EXPECT_FALSE(form->PopupMenu()->actions()[1]->isChecked());
    form->PopupMenu()->actions()[0]->trigger();
    EXPECT_TRUE(form->Expanded());
    EXPECT_TRUE(form->StatisticsPanel()->isVisible());
    EXPECT_GT(form->height(), small);
    form->UpdateMenu();
    EXPECT_EQ(form->PopupMenu()->actions()[0]->text(), "Shrink");
    form->PopupMenu()->actions()[1]->trigger();
    EXPECT_TRUE(form->AutoClose());
    // A double click on a statistics label toggles back.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The event goes to a child label and not to the window, so this also proves that double
    // clicks on the labels reach the toggle.
    QApplication::sendEvent(form->WordCountLabel(), &click);
    EXPECT_FALSE(form->Expanded());
    EXPECT_EQ(form->height(), small);
    // With expanding disallowed, a request to expand is ignored and the window stays small.
    form->SetCanExpand(false);
    form->SetExpanded(true);
    EXPECT_FALSE(form->Expanded());
    form->close();
}

}  // namespace
}  // namespace search::testsupport
