// The journal's view of the main window's menus over Qt: the items in display order, inserted
// items with their click kind and Tag, freeing, and wrappers that go with their actions.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <string>
#include <vector>

#include "mainapp/menus/MenuItemTree.h"

namespace {

using journal::TMenuClick;
using mainapp::TMenuItemTree;

struct TClick {
    TMenuClick click;
    std::int32_t tag;
    std::string caption;
    bool operator==(const TClick&) const = default;
};

TEST(MenuItemTree, InsertFreeAndClickFollowTheQtMenu) {
    std::vector<TClick> clicks;
    TMenuItemTree tree([&](TMenuClick click, std::int32_t tag, const std::string& caption) {
        clicks.push_back({click, tag, caption});
    });
    QMenu popup;
    popup.setObjectName("DreamTocPopup");
    QMenu* add = popup.addMenu("&Add Field");
    add->menuAction()->setObjectName("AddAnalysisField1");
    QAction* separator = popup.addSeparator();
    separator->setObjectName("DreamTocPopupN1");
    popup.addAction("&Properties...")->setObjectName("Properties2");

    journal::IMenuItem* root = tree.Wrap(&popup);
    EXPECT_EQ(root->Name(), "DreamTocPopup");
    ASSERT_EQ(root->Count(), 3);
    EXPECT_EQ(root->Items(0)->Name(), "AddAnalysisField1");
    EXPECT_TRUE(root->Items(1)->IsSeparator());
    EXPECT_EQ(root->Items(2)->Caption(), "&Properties...");
    EXPECT_EQ(root->Items(3), nullptr);
    // The same action gives the same wrapper.
    EXPECT_EQ(root->Items(0), tree.Wrap(add->menuAction()));

    journal::IMenuItem* fields = root->Items(0);
    fields->InsertItem(0, "Feelings...", 12, TMenuClick::AnalysisField);
    fields->InsertItem(0, "Setting...", 11, TMenuClick::AnalysisField);
    fields->InsertItem(fields->Count(), "Caf\xE9...", 13, TMenuClick::AnalysisField);  // Windows-1252 text
    ASSERT_EQ(fields->Count(), 3);
    EXPECT_EQ(add->actions().at(0)->text().toStdString(), "Setting...");
    EXPECT_EQ(add->actions().at(2)->text().toStdString(), "Caf\u00e9...");
    EXPECT_EQ(fields->Items(1)->Tag(), 12);
    EXPECT_EQ(fields->Items(1)->Click(), TMenuClick::AnalysisField);
    EXPECT_EQ(root->Items(2)->Click(), TMenuClick::None);

    add->actions().at(2)->trigger();
    add->actions().at(0)->trigger();
    EXPECT_EQ(clicks, (std::vector<TClick>{{TMenuClick::AnalysisField, 13, "Caf\xE9..."},
                                           {TMenuClick::AnalysisField, 11, "Setting..."}}));

    fields->FreeItem(1);
    ASSERT_EQ(fields->Count(), 2);
    EXPECT_EQ(fields->Items(1)->Tag(), 13);
    fields->FreeItem(5);  // past the end: nothing
    EXPECT_EQ(fields->Count(), 2);

    root->InsertSeparator(2);
    EXPECT_TRUE(popup.actions().at(2)->isSeparator());
    root->Items(1)->SetVisible(false);
    EXPECT_FALSE(separator->isVisible());
    EXPECT_FALSE(root->Items(1)->Visible());
    fields->SetEnabled(false);
    EXPECT_FALSE(add->menuAction()->isEnabled());
}

TEST(MenuItemTree, AnActionDeletedElsewhereLeavesNoWrapper) {
    TMenuItemTree tree(nullptr);
    QMenu menu;
    auto* first = menu.addAction("First");
    first->setData(1);
    journal::IMenuItem* root = tree.Wrap(&menu);
    ASSERT_EQ(root->Items(0)->Tag(), 1);
    delete first;
    EXPECT_EQ(root->Count(), 0);
    // A new action, wherever it is allocated, gets a wrapper of its own.
    auto* second = menu.addAction("Second");
    second->setData(2);
    EXPECT_EQ(root->Items(0)->Caption(), "Second");
    EXPECT_EQ(root->Items(0)->Tag(), 2);
    // Clicking an inserted item without a handler does nothing.
    root->InsertItem(0, "Label...", 5, TMenuClick::CustomLabel);
    menu.actions().at(0)->trigger();
}

}  // namespace
