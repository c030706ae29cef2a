// Fields: the native bytes each type moves, conversions between kinds, validation, definitions.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/time/DateTime.h"
#include "platform/core/time/RegionalSettings.h"
#include "platform/db/base/DBConsts.h"
#include "platform/db/IndexDefs.h"
#include "tests/platform/db/TestDataSet.h"

using namespace platform;
using namespace dbtest;

namespace {

// A data set whose only record is a byte array the test can inspect: every field's native bytes
// lie at offset 0, so one field is used at a time.
class TByteDataSet : public TTestDataSet {
public:
    // Copies take DataSize() bytes without a bounds check, so a field used here must not be wider
    // than these 64 bytes; the widest one attached in these tests takes 11.
    std::vector<std::uint8_t> Bytes = std::vector<std::uint8_t>(64, 0);
    bool Null = false;
    // A false result means null. A null buffer only asks whether there is a value, so nothing is
    // copied then.
    bool GetFieldData(TField* field, void* buffer) override {
        if (Null) return false;
        if (buffer != nullptr) std::memcpy(buffer, Bytes.data(), static_cast<std::size_t>(field->DataSize()));
        return true;
    }
    void SetFieldData(TField* field, const void* buffer) override {
        // A null buffer stores null and leaves Bytes as they were, so a test must look at Null
        // before trusting the bytes.
        Null = buffer == nullptr;
        if (buffer != nullptr) std::memcpy(Bytes.data(), buffer, static_cast<std::size_t>(field->DataSize()));
    }
};

class Fields : public ::testing::Test {
protected:
    // Puts default format settings in force for the test, so that texts such as "2/29/2000" and
    // "2.5" read the same whatever the machine's regional settings are.
    TFormatSettingsScope settings{TFormatSettings{}};
    TByteDataSet ds;
};

TEST_F(Fields, StringReadingStopsAtTheZero) {
    TStringField f(nullptr, 10);
    f.SetDataSet(&ds);
    // Ten characters and the closing zero.
    EXPECT_EQ(f.DataSize(), 11);
    // Fills all 11 bytes, with old text behind the zero; reading by width instead of up to the
    // zero would return it as well.
    std::memcpy(ds.Bytes.data(), "word\0stale!", 11);
    EXPECT_EQ(f.AsString(), "word");
    f.SetAsString("a much longer text");
    // The text is cut to its first ten characters and the zero takes byte 10. The explicit length
    // 11 keeps that zero in the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ds.Bytes.data()), 11), std::string("a much lon\0", 11));
    f.SetAsString("ab");
    EXPECT_EQ(ds.Bytes[2], 0);
    EXPECT_EQ(f.AsString(), "ab");
    // The field is local and the data set belongs to the fixture, so the tie is cut while both
    // still exist.
    f.SetDataSet(nullptr);
}

TEST_F(Fields, NativeWidthsPerType) {
    struct TCase {
        TField* field;
        int dataSize;
    };
    TSmallintField small(nullptr);
    TWordField word(nullptr);
    TBooleanField boolean(nullptr);
    TIntegerField integer(nullptr);
    TAutoIncField autoInc(nullptr);
    TFloatField real(nullptr);
    TCurrencyField money(nullptr);
    TBCDField bcd(nullptr, 2);
    TDateField date(nullptr);
    TTimeField time(nullptr);
    TDateTimeField stamp(nullptr);
    TBytesField bytes(nullptr, 7);
    TMemoField memo(nullptr);
    // A boolean takes two bytes, not one. The 2 given to the BCD field does not affect its width
    // of 8, while the 7 given to the bytes field is its width. A memo has no native bytes in the
    // record, hence 0.
    for (const TCase& c : std::vector<TCase>{{&small, 2}, {&word, 2}, {&boolean, 2}, {&integer, 4}, {&autoInc, 4},
                                             {&real, 8}, {&money, 8}, {&bcd, 8}, {&date, 4}, {&time, 4},
                                             {&stamp, 8}, {&bytes, 7}, {&memo, 0}})
        EXPECT_EQ(c.field->DataSize(), c.dataSize) << c.field->DataType();
}

TEST_F(Fields, DatesAreDayNumbersAndMilliseconds) {
    TDateField date(nullptr);
    date.SetDataSet(&ds);
    struct TCase {
        int year, month, day;
        std::int32_t dayNumber;
    };
    // Day 1 is 1 January of year 1. EncodeDate counts from 30 December 1899, so the native number
    // is that count plus 693594: for 1 January 2000, 36526 + 693594 = 730120.
    for (const TCase& c : std::vector<TCase>{{1, 1, 1, 1}, {1899, 12, 30, 693594}, {2000, 1, 1, 730120}}) {
        date.SetAsDateTime(EncodeDate(c.year, c.month, c.day));
        std::int32_t stored = 0;
        std::memcpy(&stored, ds.Bytes.data(), 4);
        EXPECT_EQ(stored, c.dayNumber) << c.year;
        EXPECT_EQ(date.AsDateTime(), EncodeDate(c.year, c.month, c.day));
    }
    date.SetDataSet(nullptr);

    TTimeField time(nullptr);
    time.SetDataSet(&ds);
    time.SetAsDateTime(EncodeTime(12, 0, 0, 0));
    std::int32_t ms = 0;
    std::memcpy(&ms, ds.Bytes.data(), 4);
    // Noon is 12 * 3600 * 1000 milliseconds after midnight, which reads back as half a day.
    EXPECT_EQ(ms, 43200000);
    EXPECT_DOUBLE_EQ(time.AsDateTime(), 0.5);
    time.SetDataSet(nullptr);

    TDateTimeField stamp(nullptr);
    stamp.SetDataSet(&ds);
    stamp.SetAsDateTime(EncodeDate(2000, 1, 1) + 0.5);
    double native = 0;
    std::memcpy(&native, ds.Bytes.data(), 8);
    // A date with time is one double of milliseconds: the day number times 86400000 plus the time
    // of day. The value, about 6.3e13, is a whole number well inside a double's exact range, so
    // plain equality works.
    EXPECT_EQ(native, 730120.0 * 86400000.0 + 43200000.0);
    EXPECT_DOUBLE_EQ(stamp.AsDateTime(), EncodeDate(2000, 1, 1) + 0.5);
    stamp.SetDataSet(nullptr);
}

TEST_F(Fields, CurrencyIsStoredAsADouble) {
    TCurrencyField money(nullptr);
    money.SetDataSet(&ds);
    money.SetAsString("12.34");
    double v = 0;
    std::memcpy(&v, ds.Bytes.data(), 8);
    EXPECT_DOUBLE_EQ(v, 12.34);
    EXPECT_EQ(money.Value().VarType(), varCurrency);
    // The raw currency value counts ten-thousandths: 12.34 is 123400, and -7.5 below is -75000.
    EXPECT_EQ(money.AsCurrency(), Currency::FromRaw(123400));
    money.SetDataSet(nullptr);

    TBCDField bcd(nullptr, 2);
    bcd.SetDataSet(&ds);
    bcd.SetAsString("-7.5");
    EXPECT_EQ(bcd.AsCurrency(), Currency::FromRaw(-75000));
    // The 2 passed to the constructor does not pad the text: the result is -7.5, not -7.50.
    EXPECT_EQ(bcd.AsString(), "-7.5");
    bcd.SetDataSet(nullptr);
}

TEST_F(Fields, ConversionsAndTheirErrors) {
    struct TCase {
        const char* name;
        TField* field;
        const char* text;
        const char* readBack;  // nullptr: the text is refused
    };
    TIntegerField integer(nullptr);
    TSmallintField small(nullptr);
    TWordField word(nullptr);
    TBooleanField boolean(nullptr);
    TFloatField real(nullptr);
    TDateField date(nullptr);
    // The cases sit at the edges of each type: "$" marks hexadecimal, so $FF is 255; 40000 is
    // above the smallint limit of 32767, while -32768 and 65535 are the last values that fit; one
    // letter is enough for a boolean; a comma is refused because the decimal separator is a point;
    // 2000 is a leap year, so February has a 29th but no 30th.
    const std::vector<TCase> cases = {
        {"integer", &integer, "42", "42"},
        {"integer hex", &integer, "$FF", "255"},
        {"integer word", &integer, "forty", nullptr},
        {"smallint range", &small, "40000", nullptr},
        {"smallint negative", &small, "-32768", "-32768"},
        {"word negative", &word, "-1", nullptr},
        {"word top", &word, "65535", "65535"},
        {"boolean word", &boolean, "true", "True"},
        {"boolean prefix", &boolean, "f", "False"},
        {"boolean other", &boolean, "maybe", nullptr},
        {"float", &real, "2.5", "2.5"},
        {"float comma", &real, "2,5", nullptr},
        {"date", &date, "2/29/2000", "2/29/2000"},
        {"date invalid", &date, "2/30/2000", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.field->SetFieldName("F");
        c.field->SetDataSet(&ds);
        if (c.readBack == nullptr) {
            EXPECT_THROW(c.field->SetAsString(c.text), EDatabaseError);
        } else {
            c.field->SetAsString(c.text);
            EXPECT_EQ(c.field->AsString(), c.readBack);
        }
        // Empty text clears the field to null instead of failing as a bad number or date. This
        // also runs after a refused text, so the field must still be usable then.
        c.field->SetAsString("");
        EXPECT_TRUE(c.field->IsNull());
        c.field->SetDataSet(nullptr);
    }
}

TEST_F(Fields, ValuesAndNulls) {
    TIntegerField integer(nullptr);
    integer.SetDataSet(&ds);
    integer.SetValue(Variant(17));
    EXPECT_EQ(integer.Value(), Variant(17));
    integer.SetValue(Variant::Null());
    EXPECT_TRUE(integer.Value().IsNull());
    EXPECT_EQ(integer.AsString(), "");
    // Null reads as 0 and as empty text, so only IsNull() or Value() can tell it from a stored
    // zero.
    EXPECT_EQ(integer.AsInteger(), 0);
    integer.SetValue(Variant("12"));
    EXPECT_EQ(integer.AsInteger(), 12);
    // An integer field has no reading as a date and raises an error instead of treating the number
    // as days.
    EXPECT_THROW(integer.AsDateTime(), EDatabaseError);
    integer.SetDataSet(nullptr);
}

TEST(FieldsInADataSet, ValidateSeesTheNewValueAndCanRefuseIt) {
    TTestDataSet ds;
    ds.AddRow(TRow{0, "Old", {}, {}, {}, ""});
    ds.Open();
    TField* name = ds.FieldByName("Name");
    std::string seen;
    // While this handler runs, the field reads as the value about to be stored. Throwing stops the
    // store and reaches the caller of SetAsString, so the record keeps the previous value.
    name->OnValidate = [&](TField* f) {
        seen = f->AsString();
        if (seen == "Bad") throw EDatabaseError("refused");
    };
    ds.Edit();
    name->SetAsString("New");
    EXPECT_EQ(seen, "New");
    EXPECT_THROW(name->SetAsString("Bad"), EDatabaseError);
    // The refused value leaves the earlier, unposted "New" in the edit, and the post below writes
    // that.
    EXPECT_EQ(name->AsString(), "New");
    ds.Post();
    EXPECT_EQ(ds.RowById(1)->Name, "New");
}

TEST(FieldsInADataSet, ModifiedOnlyInWriteModes) {
    TTestDataSet ds;
    ds.AddRow(TRow{});
    ds.Open();
    EXPECT_FALSE(ds.Modified());
    ds.Edit();
    // Entering edit state is not yet a change; only the assignment below sets the flag, and Cancel
    // clears it together with the value.
    EXPECT_FALSE(ds.Modified());
    ds.FieldByName("Amount")->SetAsFloat(1.5);
    EXPECT_TRUE(ds.Modified());
    ds.Cancel();
    EXPECT_FALSE(ds.Modified());
    EXPECT_TRUE(ds.FieldByName("Amount")->IsNull());
}

TEST(FieldsInADataSet, PersistentFieldsBindByNameIgnoringCaseAndDefaultsDieAtClose) {
    TTestDataSet ds;
    ds.AddRow(TRow{5, "Five", 2.0, {}, {}, ""});
    ds.Open();
    EXPECT_TRUE(ds.DefaultFields());
    // Without fields of its own the data set makes one for each of its six columns at opening and
    // drops them at closing.
    EXPECT_EQ(ds.FieldCount(), 6);
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 0);

    // Owns the fields created below. It is declared after ds and so destroyed first, which means
    // the fields go while their data set still exists.
    TComponent module(nullptr);
    auto* name = new TStringField(&module, 10);
    name->SetFieldName("NAME");
    name->SetDataSet(&ds);
    auto* id = new TIntegerField(&module);
    id->SetFieldName("id");
    id->SetDataSet(&ds);
    ds.Open();
    EXPECT_FALSE(ds.DefaultFields());
    // Existing fields suppress the default ones, so only two of the six columns can be reached
    // through fields now.
    EXPECT_EQ(ds.FieldCount(), 2);
    // FieldNo is the column's place in the data set, where ID comes first, not the order in which
    // the fields were attached.
    EXPECT_EQ(name->FieldNo(), 2);
    EXPECT_EQ(name->AsString(), "Five");
    EXPECT_EQ(id->AsInteger(), 5);
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 2);

    auto* wrong = new TFloatField(&module);
    wrong->SetFieldName("Name");
    EXPECT_THROW(wrong->SetDataSet(&ds), EDatabaseError);  // the name is taken
    // The refused attachment leaves the field free to be renamed and attached again.
    wrong->SetFieldName("Born");
    wrong->SetDataSet(&ds);
    EXPECT_THROW(ds.Open(), EDatabaseError);  // a date column is not a float field
    EXPECT_FALSE(ds.Active());
    // Must go before the next open, which would otherwise still meet the mismatched field and
    // could not show that a missing column is an error by itself.
    delete wrong;
    auto* missing = new TIntegerField(&module);
    missing->SetFieldName("Nowhere");
    missing->SetDataSet(&ds);
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_FALSE(ds.Active());
}

TEST(FieldsInADataSet, CalculatedAndLookupFields) {
    TTestDataSet names;
    names.AddRow(TRow{1, "Alpha", {}, {}, {}, ""});
    names.AddRow(TRow{2, "Beta", {}, {}, {}, ""});
    names.Open();

    TTestDataSet ds;
    ds.AddRow(TRow{1, "x", 2.0, {}, {}, ""});
    ds.AddRow(TRow{2, "y", 3.0, {}, {}, ""});
    TComponent module(nullptr);
    for (const char* n : {"ID", "Amount"}) {
        // The cast gives both branches the common type TField*; without it the two unrelated
        // pointer types would not compile in one conditional.
        TField* f = n[0] == 'I' ? static_cast<TField*>(new TIntegerField(&module)) : new TFloatField(&module);
        f->SetFieldName(n);
        f->SetDataSet(&ds);
    }
    auto* twice = new TFloatField(&module);
    twice->SetFieldName("Twice");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(&ds);
    auto* looked = new TStringField(&module, 10);
    looked->SetFieldName("Looked");
    looked->SetFieldKind(fkLookup);
    // The lookup takes ID of the current row, finds the row of names with the same ID and shows
    // its Name: 1 gives Alpha, 2 gives Beta. That is why names is opened first.
    looked->SetLookupDataSet(&names);
    looked->SetKeyFields("ID");
    looked->SetLookupKeyFields("ID");
    looked->SetLookupResultField("Name");
    looked->SetDataSet(&ds);
    int calcs = 0;
    // Writes to a calculated field although the data set is only browsing. Twice follows Amount:
    // 2.0 gives 4.0, 3.0 gives 6.0, and the edited 10 gives 20.0 before any post.
    ds.OnCalcFields = [&](TDataSet* d) {
        ++calcs;
        d->FieldByName("Twice")->SetAsFloat(d->FieldByName("Amount")->AsFloat() * 2);
    };
    ds.Open();
    // Calculated fields have no column behind them, so their number stays below 1.
    EXPECT_LT(twice->FieldNo(), 1);
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 4.0);
    EXPECT_EQ(looked->AsString(), "Alpha");
    ds.Next();
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 6.0);
    EXPECT_EQ(looked->AsString(), "Beta");
    ds.Edit();
    ds.FieldByName("Amount")->SetAsFloat(10);
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 20.0);  // recalculated on the change
    ds.Cancel();
    // Only checks that the handler ran; how often a record is calculated is left open.
    EXPECT_GT(calcs, 0);
}

TEST(FieldsInADataSet, BlobWrittenThroughAStreamIsClosedWhenTheEditEnds) {
    TTestDataSet ds;
    ds.AddRow(TRow{1, "a", {}, {}, {}, "stored"});
    ds.Open();
    auto* notes = dynamic_cast<TBlobField*>(ds.FieldByName("Notes"));
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->AsString(), "stored");
    EXPECT_EQ(notes->BlobSize(), 6);
    EXPECT_THROW(notes->SetAsString("x"), EDatabaseError);  // not editing
    ds.Edit();
    notes->SetAsString("written");
    EXPECT_TRUE(notes->Modified());
    EXPECT_TRUE(ds.Modified());
    ds.Cancel();
    EXPECT_FALSE(notes->Modified());
    // Each edit that ends closes the blob once, by Cancel here and by Post below, so the count
    // goes from 1 to 2. After the cancel the field reads the stored text again.
    EXPECT_EQ(ds.CloseBlobCalls, 1);
    EXPECT_EQ(notes->AsString(), "stored");
    ds.Edit();
    notes->SetAsString("kept");
    ds.Post();
    EXPECT_EQ(ds.CloseBlobCalls, 2);
    EXPECT_EQ(notes->AsString(), "kept");
    EXPECT_EQ(ds.RowById(1)->Notes, "kept");
}

TEST(FieldDefinitions, AddFindAndRefuse) {
    TFieldDefs defs(nullptr);
    defs.Add("Name", ftString, 20);
    EXPECT_THROW(defs.Add("NAME", ftInteger), EDatabaseError);
    EXPECT_THROW(defs.Add("", ftInteger), EDatabaseError);
    EXPECT_EQ(defs.IndexOf("name"), 0);
    EXPECT_EQ(defs.Find("nAmE")->Size(), 20);
    EXPECT_THROW(defs.Find("Other"), EDatabaseError);
    // Number 2 also shows that the two refused additions left nothing behind.
    EXPECT_EQ(defs.Add("Second", ftInteger)->FieldNo(), 2);
}

TEST(FieldDefinitions, UpdateReadsThroughAClosedDataSet) {
    TTestDataSet ds;
    EXPECT_EQ(ds.FieldDefs().Count(), 0);
    ds.FieldDefs().Update();
    // Update learns the six columns without leaving the data set open.
    EXPECT_EQ(ds.FieldDefs().Count(), 6);
    EXPECT_TRUE(ds.FieldDefs().Updated());
    EXPECT_FALSE(ds.Active());
    // A property change makes the definitions out of date, so Updated() turns false and they have
    // to be read again.
    ds.DataEvent(dePropertyChange, 0);
    EXPECT_FALSE(ds.FieldDefs().Updated());
}

TEST(IndexDefinitions, IndexForFields) {
    TIndexDefs defs(nullptr);
    // The primary index has an empty name, so a match on it differs from no match only by the
    // pointer not being null.
    defs.Add("", "ID", ixPrimary | ixUnique);
    defs.Add("ByNameDesc", "Name", ixDescending);
    defs.Add("ByNameNoCase", "Name;ID", ixCaseInsensitive);
    defs.Add("ByNameAndDate", "Name;Born;ID", 0);
    defs.Add("ByNameBorn", "name;born", 0);
    defs.Add("ByNames", "NameX", 0);
    struct TCase {
        const char* fields;
        bool caseInsensitive;
        const char* index;  // nullptr: none fits
    };
    // For "Name", ByNameDesc is passed over as descending and ByNameNoCase as case-insensitive, so
    // ByNameAndDate, added before ByNameBorn, wins. "Name;Born" picks ByNameBorn although
    // ByNameAndDate comes earlier and starts with the same fields. "Born" finds nothing because no
    // index begins with it.
    for (const TCase& c : std::vector<TCase>{
             {"id", false, ""},
             {"Name;Born", false, "ByNameBorn"},   // exact list first
             {"Name", false, "ByNameAndDate"},     // then one starting with it
             {"Name", true, "ByNameNoCase"},       // case-insensitive only when asked
             {"Name;ID", false, nullptr},
             {"Born", false, nullptr},
             {"Nam", false, nullptr},              // a ";" boundary, not a prefix of a name
         }) {
        SCOPED_TRACE(c.fields);
        TIndexDef* def = defs.GetIndexForFields(c.fields, c.caseInsensitive);
        if (c.index == nullptr) {
            EXPECT_EQ(def, nullptr);
        } else {
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(def->Name(), c.index);
        }
    }
    // GetIndexForFields returns null when nothing fits; this variant raises an error, so its
    // callers need no null check.
    EXPECT_THROW(defs.FindIndexForFields("Born"), EDatabaseError);
    EXPECT_THROW(defs.Add("bynames", "X", 0), EDatabaseError);
}

}  // namespace
