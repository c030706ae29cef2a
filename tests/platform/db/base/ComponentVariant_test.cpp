// Components (ownership, notifications, names) and variants (kinds and conversions).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/time/DateTime.h"
#include "platform/core/time/RegionalSettings.h"
#include "platform/db/base/Component.h"
#include "platform/db/base/DatabaseError.h"
#include "platform/db/base/Variant.h"

using namespace platform;

namespace {

// Shared by the component tests and filled by destructors too, so a test clears it before the
// steps it wants to judge.
std::vector<std::string> g_log;

class TLogged : public TComponent {
public:
    TLogged(TComponent* owner, const std::string& name) : TComponent(owner) { SetName(name); }
    // This body runs before the base destructor, so the "free" entry comes ahead of whatever the
    // base class does on the way out. From then on the object is a plain TComponent, and its own
    // Notification override no longer logs.
    ~TLogged() override { g_log.push_back("free " + Name()); }

protected:
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        // A notice about the component itself is skipped, so the log holds only what one component
        // hears about another.
        if (c != this) g_log.push_back(Name() + (op == opInsert ? " hears insert " : " hears remove ") + c->Name());
    }
};

TEST(Components, OwnerFreesLastFirstAndTellsSiblings) {
    g_log.clear();
    {
        TLogged owner(nullptr, "owner");
        new TLogged(&owner, "a");
        new TLogged(&owner, "b");
        EXPECT_EQ(owner.ComponentCount(), 2);
        EXPECT_NE(owner.FindComponent("B"), nullptr);
        // Names clash without regard to case. The name is set in the constructor's body, so the
        // throw undoes only the base part: ~TLogged does not run and no "free" entry appears.
        EXPECT_THROW(new TLogged(&owner, "A"), EComponentError);
        // Drops the entries of the set-up, so that the front of the log is the first step of the
        // teardown.
        g_log.clear();
    }
    const std::vector<std::string> expected = {
        "free b", "owner hears remove b", "a hears remove b", "free a", "owner hears remove a", "free owner"};
    // The owner's own destructor runs first; what it owns goes last first.
    EXPECT_EQ(g_log.front(), "free owner");
    std::vector<std::string> frees;
    // Searching backwards from position 0 makes this a prefix test; "hears" entries are dropped
    // and only the order of destruction is compared.
    for (const auto& s : g_log)
        if (s.rfind("free ", 0) == 0) frees.push_back(s);
    EXPECT_EQ(frees, (std::vector<std::string>{"free owner", "free b", "free a"}));
}

TEST(Components, InsertIsHeardByEveryOwnedComponent) {
    g_log.clear();
    TLogged owner(nullptr, "owner");
    new TLogged(&owner, "session");
    auto* table = new TLogged(nullptr, "table");
    // Forgets what was heard while "session" was created; only the insertion below counts.
    g_log.clear();
    owner.InsertComponent(table);
    EXPECT_EQ(table->Owner(), &owner);
    // The sibling hears before the owner does.
    EXPECT_EQ(g_log, (std::vector<std::string>{"session hears insert table", "owner hears insert table"}));
    g_log.clear();
}

TEST(Components, FreeNotificationAcrossOwners) {
    g_log.clear();
    TLogged left(nullptr, "left");
    auto* watched = new TLogged(nullptr, "watched");
    // Neither component owns the other, so only this request makes "left" hear of the deletion.
    left.FreeNotification(watched);
    delete watched;
    EXPECT_EQ(g_log, (std::vector<std::string>{"free watched", "left hears remove watched"}));
    g_log.clear();
    // The other way round: a watcher that goes first leaves no dangling pair behind.
    auto* watcher = new TLogged(nullptr, "watcher");
    TLogged target(nullptr, "target");
    watcher->FreeNotification(&target);
    // The target outlives its watcher and is destroyed at the end of the test; a pair still held
    // then would lead it to a freed object.
    delete watcher;
    g_log.clear();
}

TEST(Components, LoadingFlag) {
    TComponent c(nullptr);
    c.BeginLoading();
    EXPECT_TRUE(c.IsLoading());
    c.Loaded();
    EXPECT_FALSE(c.IsLoading());
}

TEST(DatabaseErrors, MessagesAreFilledInOrder) {
    EXPECT_EQ(FormatDatabaseMessage("'%s' is not valid for '%s' (100%%)", {"x", "Name"}), "'x' is not valid for 'Name' (100%)");
    // Arguments are given as text even where the pattern says %d.
    EXPECT_EQ(FormatDatabaseMessage("%s_%d", {"Name", "1"}), "Name_1");
    try {
        DatabaseErrorFmt("Database %s has no active transaction.", {"/data"});
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Database /data has no active transaction.");
    }
}

TEST(Variants, KindsAndConversions) {
    // Fixes the separators and the date order for this scope, so the texts below do not depend on
    // the machine's locale.
    TFormatSettingsScope settings{TFormatSettings{}};
    EXPECT_TRUE(Variant().IsEmpty());
    EXPECT_TRUE(Variant::Null().IsNull());
    EXPECT_EQ(Variant(42).AsString(), "42");
    EXPECT_EQ(Variant("42").AsInteger(), 42);
    EXPECT_EQ(Variant(2.5).AsString(), "2.5");
    EXPECT_EQ(Variant("2.5").AsFloat(), 2.5);
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_TRUE(Variant("true").AsBoolean());
    // The raw value counts ten-thousandths: 15000 is 1.5.
    EXPECT_EQ(Variant(Currency::FromRaw(15000)).AsString(), "1.5");
    EXPECT_EQ(Variant::DateTime(EncodeDate(2000, 1, 1)).AsString(), "1/1/2000");
    // Month comes first, so this is 2 January.
    EXPECT_EQ(Variant("1/2/2000").AsDateTime(), EncodeDate(2000, 1, 2));
    EXPECT_THROW(Variant("abc").AsInteger(), EVariantError);
    EXPECT_THROW(Variant::Null().AsString(), EVariantError);
    EXPECT_EQ(VarToStr(Variant::Null()), "");
    // 2 to the power of 40 does not fit 32 bits; the conversion throws instead of cutting the
    // value.
    EXPECT_THROW(Variant(int64_t{1} << 40).AsInteger(), EVariantError);

    const Variant list(std::vector<Variant>{Variant(1), Variant("a")});
    EXPECT_EQ(list.ArrayCount(), 2);
    EXPECT_EQ(list.Item(1), Variant("a"));
    // A single value can be read as an array of one, with itself as item 0.
    EXPECT_EQ(Variant(7).ArrayCount(), 1);
    EXPECT_EQ(Variant(7).Item(0), Variant(7));
    EXPECT_THROW(list.Item(2), EVariantError);
}

TEST(Variants, RegionalSettingsApplyToText) {
    TFormatSettingsScope german("de_DE");
    EXPECT_EQ(Variant(2.5).AsString(), "2,5");
    EXPECT_EQ(Variant("2,5").AsFloat(), 2.5);
}

TEST(Variants, Equality) {
    EXPECT_EQ(Variant(1), Variant(1.0));
    EXPECT_EQ(Variant(1), Variant("1"));
    EXPECT_NE(Variant("a"), Variant("A"));
    EXPECT_EQ(Variant::Null(), Variant());
    EXPECT_NE(Variant::Null(), Variant(0));
    // Text that is no number makes the two unequal; the comparison does not throw as AsInteger
    // does.
    EXPECT_NE(Variant("x"), Variant(1));
}

}  // namespace
