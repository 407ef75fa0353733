#pragma once

#include <QHash>
#include <QString>
#include <QList>
#include <memory>
#include <optional>
#include <vector>

class TClientDataSet;

enum TFieldType : uint8_t { ftWideString };

// One column definition: name, kind and size in characters.
struct TFieldDef {
    QString Name;
    TFieldType DataType = ftWideString;
    int Size = 255;
};

class TFieldDefs
{
public:
    void Add(const QString &name, TFieldType dataType = ftWideString, int size = 255);
    void Clear()
    {
        m_defs.clear();
        m_index.clear();
    }
    int Count() const { return int(m_defs.size()); }
    const TFieldDef &Items(int index) const;
    // -1 when no definition has the name (letter case ignored).
    int IndexOf(const QString &name) const;

    // The key under which a name is found: its characters case-folded one by one, as names are compared.
    static QString NameKey(const QString &name);

private:
    std::vector<TFieldDef> m_defs;
    // Name key -> index, so a table of many columns is built and searched without a scan per name.
    QHash<QString, int> m_index;
};

// A column of the open table, bound to its current row. Reading a null value gives empty text.
class TField
{
public:
    const QString &FieldName() const { return m_name; }
    int Size() const { return m_size; }
    int Index() const { return m_index; }
    bool IsNull() const;
    QString AsString() const;
    // Writes the current row; a text longer than the column is cut to its size.
    void setAsString(const QString &value);
    void Clear();

private:
    friend class TClientDataSet;
    TField(TClientDataSet &dataSet, const QString &name, int size, int index)
        : m_dataSet(dataSet), m_name(name), m_size(size), m_index(index)
    {
    }
    TClientDataSet &m_dataSet;
    QString m_name;
    int m_size;
    int m_index;
};

// An in-memory table: column definitions, the columns of the open table, rows of nullable texts and a
// current row. Columns are looked up by name ignoring letter case.
class TClientDataSet
{
public:
    TClientDataSet() = default;
    ~TClientDataSet();
    TClientDataSet(const TClientDataSet &) = delete;
    TClientDataSet &operator=(const TClientDataSet &) = delete;

    TFieldDefs FieldDefs;

    // Creates the table empty from FieldDefs and opens it.
    void CreateDataSet();
    // Opening needs column definitions (the table is then created empty); closing drops columns and rows.
    void Open();
    void Close();
    bool Active() const { return m_active; }
    void setActive(bool value) { value ? Open() : Close(); }

    int FieldCount() const { return int(m_fields.size()); }
    TField &Fields(int index);
    TField *FindField(const QString &name);
    // Raises EDatabaseError "Field '<name>' not found" when the open table has no such column.
    TField &FieldByName(const QString &name);

    int RecordCount() const { return m_active ? int(m_rows.size()) : 0; }
    bool IsEmpty() const { return RecordCount() == 0; }
    // 1-based number of the current row; 0 when there is none.
    int RecNo() const { return IsEmpty() ? 0 : m_current + 1; }
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return !m_active || m_eof || m_rows.empty(); }
    bool Bof() const { return !m_active || m_bof || m_rows.empty(); }

    // Adds an empty row at the end and makes it the current row; Post keeps it (values are written at once).
    void Append();
    void Post() {}
    // Removes every row, keeping the columns.
    void EmptyDataSet();

private:
    friend class TField;
    using Row = std::vector<std::optional<QString>>;
    void CheckActive() const;
    Row &CurrentRow();
    const Row *CurrentRowOrNull() const;

    bool m_active = false;
    std::vector<std::unique_ptr<TField>> m_fields;
    QHash<QString, int> m_fieldIndex;
    std::vector<Row> m_rows;
    int m_current = 0;
    bool m_eof = true;
    bool m_bof = true;
};
