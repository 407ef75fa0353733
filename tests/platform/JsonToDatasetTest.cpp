/*
 * Tests how JsonToDataset turns the text of a JSON array into a TClientDataSet. The columns come
 * from the first object's members, in order. Values are kept as text of at most 255 UTF-16 units,
 * and nested values are kept as compact JSON text. The tests also cover empty, non-array, invalid
 * and oversized input, numbers under different C locales, and the TClientDataSet behaviour these
 * results rest on: case-insensitive names, Append/Post, and Close and reopen. The Columns and Rows
 * helpers read the loaded table back as strings, so each case compares whole lists and prints them
 * when they differ.
 */
#include "platform/ClientDataSet.h"
#include "platform/JsonToDataset.h"
#include "platform/PdvException.h"
#include "support/ScopedLocale.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Column names of the open table, in order.
QStringList Columns(TClientDataSet &ds)
{
    QStringList names;
    // Fields(i) is indexed from 0 up to FieldCount()-1, in definition order.
    for (int i = 0; i < ds.FieldCount(); ++i)
        names << ds.Fields(i).FieldName();
    return names;
}

// Every row as "a=..|b=..", nulls as "<null>", walking first/next/eof.
QStringList Rows(TClientDataSet &ds)
{
    QStringList rows;
    // This walk leaves the cursor at Eof, so a caller that reads fields after Rows sees the table
    // positioned past its last row.
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList cells;
        for (int i = 0; i < ds.FieldCount(); ++i) {
            TField &f = ds.Fields(i);
            // The "<null>" marker keeps a null cell apart from an empty string, which shows as
            // "s=".
            cells << f.FieldName() + "=" + (f.IsNull() ? QStringLiteral("<null>") : f.AsString());
        }
        rows << cells.join('|');
    }
    return rows;
}

// Joins a list into one std::string, used only to print actual values in failure messages.
std::string S(const QStringList &l)
{
    return l.join(" / ").toStdString();
}

} // namespace

// Each case carries its name so that every expectation in the loop says which input broke.
TEST(JsonToDataset, ValueKindsAndColumns)
{
    struct Case {
        const char *name;
        QString json;
        QStringList columns;
        QStringList rows;
    } cases[] = {
        {"second row lacks a member", R"([{"a":"1","b":"2"},{"a":"3"}])", {"a", "b"}, {"a=1|b=2", "a=3|b=<null>"}},
        {"members of later rows are lost", R"([{"a":"1"},{"a":"2","c":"x"}])", {"a"}, {"a=1", "a=2"}},
        {"numbers keep their text", R"([{"n":1.50,"i":-7,"e":1E5,"big":123456789012345678901234567890}])",
         {"n", "i", "e", "big"}, {"n=1.50|i=-7|e=1E5|big=123456789012345678901234567890"}},
        {"a zero written with its sign keeps it", R"([{"s":"-0","z":-0,"p":0,"f":-0.0,"l":[-0,0,"-0",-0]},{"z":0}])",
         {"s", "z", "p", "f", "l"}, {R"(s=-0|z=-0|p=0|f=-0.0|l=[-0,0,"-0",-0])", "s=<null>|z=0|p=<null>|f=<null>|l=<null>"}},
        {"booleans and null", R"([{"t":true,"f":false,"z":null}])", {"t", "f", "z"}, {"t=True|f=False|z=<null>"}},
        {"nested values as JSON text", R"([{"a":{"x":1},"l":[1, "d\"q", 2.50, {}, null]}])", {"a", "l"},
         {R"(a={"x":1}|l=[1,"d\"q",2.50,{},null])"}},
        {"dotted and bracketed names stay null", R"([{"a.b":"1","c[0]":"2","d":"3"},{"a.b":"4","d":"5"}])",
         {"a.b", "c[0]", "d"}, {"a.b=<null>|c[0]=<null>|d=3", "a.b=<null>|c[0]=<null>|d=5"}},
        {"strings unescaped", R"([{"s":"Caf\u00e9 \"x\"\n\\ ação"}])", {"s"},
         {QString::fromUtf16(u"s=Café \"x\"\n\\ ação")}},
        {"empty string is not null", R"([{"s":""}])", {"s"}, {"s="}},
        {"member order of the first element", R"([{"z":"1","a":"2","m":"3"}])", {"z", "a", "m"},
         {"z=1|a=2|m=3"}},
        {"a later element that is not an object gives an empty row", R"([{"a":"1"},5,{"a":"2"}])", {"a"},
         {"a=1", "a=<null>", "a=2"}},
        {"repeated member keeps one column, first value", R"([{"a":"1","a":"2"}])", {"a"}, {"a=1"}},
    };
    // A fresh dataset per case keeps columns left over from one case out of the next.
    for (const auto &c : cases) {
        TClientDataSet ds;
        JsonToDataset(c.json, ds);
        EXPECT_TRUE(ds.Active()) << c.name;
        EXPECT_EQ(Columns(ds), c.columns) << c.name << ": " << S(Columns(ds));
        EXPECT_EQ(Rows(ds), c.rows) << c.name << ": " << S(Rows(ds));
        // RecordCount counts the empty row made by a non-object element too, so it matches the
        // expected row list.
        EXPECT_EQ(ds.RecordCount(), c.rows.size()) << c.name;
    }
}

TEST(JsonToDataset, TextColumnsHold255Characters)
{
    TClientDataSet ds;
    // 300 characters is past the 255-unit bound, so truncation applies.
    const QString longText(300, 'x');
    JsonToDataset(QStringLiteral(R"([{"s":"%1","o":{"k":"%1"}}])").arg(longText), ds);
    EXPECT_EQ(ds.FieldByName("s").AsString(), QString(255, 'x'));
    EXPECT_EQ(ds.FieldByName("s").Size(), 255);
    // The nested object's text is cut as a whole: the 6 characters of {"k":" plus 249 x's make
    // 255, and the closing characters are lost.
    EXPECT_EQ(ds.FieldByName("o").AsString(), (R"({"k":")" + longText).left(255));
    // A character of two UTF-16 units is never cut in half.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // 254 y's plus a two-unit emoji make 256 units. Cutting at 255 would split the surrogate pair,
    // so the whole emoji is dropped and 254 units remain.
    JsonToDataset(QStringLiteral(R"([{"s":"%1%2"}])").arg(QString(254, 'y'), emoji), ds);
    EXPECT_EQ(ds.FieldByName("s").AsString(), QString(254, 'y'));
}

TEST(JsonToDataset, AfterLoadingTheFirstRowIsCurrent)
{
    TClientDataSet ds;
    JsonToDataset(R"([{"a":"1"},{"a":"2"},{"a":"3"}])", ds);
    // RecNo counts from 1.
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.FieldByName("A").AsString(), "1"); // names ignore letter case
    ds.Next();
    ds.Next();
    EXPECT_EQ(ds.FieldByName("a").AsString(), "3");
    EXPECT_FALSE(ds.Eof());
    // Moving past the last row sets Eof, but fields still read the last row's values, as the check
    // below shows.
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("a").AsString(), "3");
}

TEST(JsonToDataset, EmptyTextLeavesTheTableAsItWas)
{
    TClientDataSet ds;
    JsonToDataset(R"([{"a":"1"},{"a":"2"}])", ds);
    ds.Next();
    // A null QString changes nothing, not even the cursor left on row 2 by Next.
    JsonToDataset(QString(), ds);
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.FieldByName("a").AsString(), "2");

    TClientDataSet closed;
    // Empty text neither opens nor defines a closed dataset.
    JsonToDataset("", closed);
    EXPECT_FALSE(closed.Active());
}

TEST(JsonToDataset, SecondCallReplacesColumnsAndRows)
{
    TClientDataSet ds;
    JsonToDataset(R"([{"a":"1"},{"a":"2"}])", ds);
    JsonToDataset(R"([{"b":"x"}])", ds);
    EXPECT_EQ(Columns(ds), QStringList{"b"});
    EXPECT_EQ(Rows(ds), QStringList{"b=x"});
    EXPECT_EQ(ds.FindField("a"), nullptr);
}

TEST(JsonToDataset, EmptyArrayLeavesNoColumns)
{
    TClientDataSet ds;
    JsonToDataset(R"([{"a":"1"}])", ds);
    // An empty array closes the table and drops its columns rather than leaving it open with no
    // rows.
    JsonToDataset("[]", ds);
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 0);
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_TRUE(ds.Eof());
    try {
        ds.FieldByName("a");
        FAIL() << "found a column in an empty table";
    } catch (const EDatabaseError &e) {
        // The message text is checked exactly: "Field '<name>' not found" uses the name as asked.
        EXPECT_EQ(e.Message(), "Field 'a' not found");
    }
    // An array of plain values or of empty objects defines no column either.
    for (const char *json : {"[1,2]", "[{}]", "[[\"a\"]]"}) {
        JsonToDataset(json, ds);
        EXPECT_FALSE(ds.Active()) << json;
    }
}

TEST(JsonToDataset, NotAnArrayOrNotJsonFails)
{
    struct Case {
        const char *json;
        const char *messageStart;
    } cases[] = {
        {R"({"a":"1"})", "Invalid class typecast"},
        {R"("texto")", "Invalid class typecast"},
        {"42", "Invalid class typecast"},
        {"null", "Invalid class typecast"},
        {"[{\"a\":\"1\"}", "Invalid JSON: "},
        {"[{\"a\":\"1\"}] x", "Invalid JSON: "},
        {"não é json", "Invalid JSON: "},
        {" ", "Invalid JSON: "},
    };
    for (const auto &c : cases) {
        TClientDataSet ds;
        // The table is preloaded so the check after the catch can show that a refused text leaves
        // its columns and row in place.
        JsonToDataset(R"([{"keep":"1"}])", ds);
        try {
            JsonToDataset(QString::fromUtf8(c.json), ds);
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const EConvertError &e) {
            EXPECT_TRUE(e.Message().startsWith(c.messageStart)) << c.json << ": " << e.Message().toStdString();
        }
        // A failed load does not touch the table.
        EXPECT_EQ(ds.FieldByName("keep").AsString(), "1") << c.json;
    }
    // Deep nesting is refused, not followed.
    TClientDataSet ds;
    EXPECT_THROW(JsonToDataset(QString(100000, '['), ds), EConvertError);
    // This text has balanced brackets and is otherwise well formed, so its refusal comes from the
    // nesting inside a cell, not from unclosed brackets.
    const QString deep = "[{\"a\":" + QString(600, '[') + QString(600, ']') + "}]";
    EXPECT_THROW(JsonToDataset(deep, ds), EConvertError);
}

TEST(ClientDataSet, BuildEmptyAndMissingField)
{
    TClientDataSet ds;
    // Opening with no field definitions raises rather than opening an empty table.
    EXPECT_THROW(ds.Open(), EDatabaseError);
    ds.FieldDefs.Add("Nome", ftWideString, 5);
    // Names are unique regardless of letter case, so "NOME" clashes with "Nome".
    EXPECT_THROW(ds.FieldDefs.Add("NOME"), EDatabaseError);
    ds.CreateDataSet();
    EXPECT_TRUE(ds.Active());
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("nome").AsString(), ""); // no row: empty text
    // With no current row there is nothing to write to, so setting a value raises, while reading
    // gives empty text.
    EXPECT_THROW(ds.FieldByName("nome").setAsString("x"), EDatabaseError);
    ds.Append();
    // The column's size of 5 truncates the text: "abcdefgh" is stored as "abcde", as read back
    // after First.
    ds.FieldByName("Nome").setAsString("abcdefgh");
    ds.Post();
    ds.Append();
    // A freshly appended row starts with null fields and already counts in RecordCount.
    EXPECT_TRUE(ds.FieldByName("Nome").IsNull());
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(ds.FieldByName("Nome").AsString(), "abcde");
    try {
        ds.FieldByName("Valor");
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), "Field 'Valor' not found");
    }
    // EmptyDataSet removes rows but keeps the columns and leaves the table open.
    ds.EmptyDataSet();
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(Columns(ds), QStringList{"Nome"});
    ds.Close();
    EXPECT_FALSE(ds.Active());
    // A closed table refuses EmptyDataSet, and FindField finds nothing in it.
    EXPECT_THROW(ds.EmptyDataSet(), EDatabaseError);
    EXPECT_EQ(ds.FindField("Nome"), nullptr);
    ds.setActive(true); // definitions kept: reopens empty
    EXPECT_EQ(Columns(ds), QStringList{"Nome"});
}

namespace {

// The C library's numeric locale as well as Qt's default: the JSON parser reads numbers through the former.
class ScopedMachineLocale
{
public:
    // m_qt is a member, so Qt's default locale is switched before the body changes the C library's
    // locale.
    explicit ScopedMachineLocale(const char *name) : m_qt(name)
    {
        // The string returned by setlocale can be overwritten by the next setlocale call, so it is
        // copied before the switch.
        m_previous = std::setlocale(LC_ALL, nullptr);
        // setlocale returns null when the locale is not installed, leaving Ok false for the test
        // to report.
        m_ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    // The C locale is restored here. m_qt's destructor then runs after this body and restores Qt's
    // default.
    ~ScopedMachineLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    bool Ok() const { return m_ok; }

private:
    ScopedLocale m_qt;
    std::string m_previous;
    bool m_ok = false;
};

// A record of `members` text members named m0, m1, ...
QString WideRecord(size_t members)
{
    QString json = QStringLiteral("[{");
    for (size_t i = 0; i < members; ++i)
        json += QStringLiteral("%1\"m%2\":\"v%2\"").arg(i ? QStringLiteral(",") : QString()).arg(i);
    return json + QStringLiteral("}]");
}

} // namespace

TEST(JsonToDataset, NumbersKeepTheirTextUnderEveryLocale)
{
    struct Case {
        const char *json;
        QStringList rows;
    } cases[] = {
        {R"([{"v":12.5,"e":1.5e3,"i":7,"n":-0.25E-2}])", {"v=12.5|e=1.5e3|i=7|n=-0.25E-2"}},
        {R"([{"o":{"x":1.25},"l":[1.5,{"y":[2.5e1]}]}])", {R"(o={"x":1.25}|l=[1.5,{"y":[2.5e1]}])"}},
    };
    // pt_BR writes decimals with a comma, so a parser that read numbers through the C locale would
    // misread 12.5 there.
    for (const char *locale : {"pt_BR.UTF-8", "C.UTF-8"}) {
        ScopedMachineLocale machine(locale);
        ASSERT_TRUE(machine.Ok()) << locale << " is not installed";
        for (const auto &c : cases) {
            TClientDataSet ds;
            JsonToDataset(QString::fromUtf8(c.json), ds);
            EXPECT_EQ(Rows(ds), c.rows) << locale << ": " << S(Rows(ds));
        }
    }
}

TEST(JsonToDataset, AWideRecordLoads)
{
    // 32,000 members (its speed is measured by bench_json_to_dataset).
    const QString json = WideRecord(32000);
    TClientDataSet ds;
    JsonToDataset(json, ds);
    ASSERT_EQ(ds.FieldCount(), 32000);
    // Names match regardless of letter case, so "M31999" finds the column defined as "m31999".
    EXPECT_EQ(ds.FieldByName("M31999").AsString(), "v31999");
    EXPECT_EQ(ds.Fields(0).FieldName(), "m0");
}

TEST(JsonToDataset, TextsPastTheBoundsAreRefusedAndLeaveTheTable)
{
    const auto rows = [](size_t columns, size_t count) {
        QString first = WideRecord(columns);
        // chop removes the closing "]" so empty objects can be appended as extra rows. count must
        // be at least 1, because one row is already present.
        first.chop(1);
        // Each "{}" adds a row of nulls across all columns. For example, rows(500, 501) gives 500
        // x 501 = 250,500 cells, one row past the bound.
        return first + QString(",{}").repeated(qsizetype(count - 1)) + "]";
    };
    const auto nested = [](size_t count) {
        // The text holds count zeros in one list. Adding the array, its record and the list gives
        // count + 3 values, so nested(JsonMaxValues - 3) lands exactly on the bound.
        return "[{\"l\":[" + QString("0,").repeated(qsizetype(count - 1)) + "0]}]";
    };
    const size_t side = 500; // side x side is the cell bound
    // This ties the cell cases to the constant, so they stop compiling instead of drifting if the
    // bound changes.
    static_assert(side * side == JsonMaxCells);
    struct Case {
        const char *name;
        QString json;
        bool refused;
    } cases[] = {
        {"columns at the bound", WideRecord(JsonMaxColumns), false},
        {"one column more", WideRecord(JsonMaxColumns + 1), true},
        {"cells at the bound", rows(side, side), false},
        {"one row more", rows(side, side + 1), true},
        // The array, its record and the list are values too.
        {"values in a cell at the bound", nested(JsonMaxValues - 3), false},
        {"one value more", nested(JsonMaxValues - 2), true},
    };
    for (const auto &c : cases) {
        TClientDataSet ds;
        JsonToDataset(R"([{"keep":"1"}])", ds);
        try {
            JsonToDataset(c.json, ds);
            EXPECT_FALSE(c.refused) << c.name;
        } catch (const EConvertError &e) {
            EXPECT_TRUE(c.refused) << c.name << ": " << e.Message().toStdString();
            // The prefix sets a size refusal apart from the "Invalid JSON: " and typecast errors.
            EXPECT_TRUE(e.Message().startsWith("Dados JSON grandes demais: ")) << e.Message().toStdString();
            EXPECT_EQ(ds.FieldByName("keep").AsString(), "1") << c.name;
        }
    }
}

TEST(ClientDataSet, NamesMatchAsTheyCompareIgnoringCase)
{
    const struct {
        const char16_t *defined;
        const char16_t *asked;
    } cases[] = {
        {u"Valor", u"VALOR"}, {u"Ação", u"AÇÃO"}, {u"straße", u"STRASSE"}, {u"Σοφία", u"ΣΟΦΊΑ"},
        {u"ς", u"Σ"},         {u"a", u"b"},       {u"\U00010400", u"\U00010428"}, {u"Nome", u"Nome "},
    };
    for (const auto &c : cases) {
        const QString defined = QString::fromUtf16(c.defined), asked = QString::fromUtf16(c.asked);
        TClientDataSet ds;
        ds.FieldDefs.Add(defined);
        ds.CreateDataSet();
        // The expected result comes from Qt's own case-insensitive comparison, so each pair only
        // has to agree with it. For example, "Nome" and "Nome " differ because of the trailing
        // space.
        const bool same = defined.compare(asked, Qt::CaseInsensitive) == 0;
        // The only definition has index 0, so a match must find exactly it.
        EXPECT_EQ(ds.FieldDefs.IndexOf(asked) == 0, same) << asked.toStdString();
        EXPECT_EQ(ds.FindField(asked) != nullptr, same) << asked.toStdString();
    }
}
