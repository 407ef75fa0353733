/*
 * An in-memory table whose columns hold nullable texts. TFieldDefs keeps the column definitions in
 * order with a hash from case-folded name to position. CreateDataSet turns each definition into a
 * TField bound to this table by its position. Fields then read and write the current row through
 * CurrentRowOrNull and CurrentRow: reads on a closed or empty table give null or empty text, while
 * writes raise. The cursor is m_current plus the m_bof and m_eof flags that First, Last, Next and
 * Prior keep.
 */
#include "platform/ClientDataSet.h"

#include "platform/PdvException.h"

void TFieldDefs::Add(const QString &name, TFieldType dataType, int size)
{
    // Names are compared by NameKey, so "Id" and "ID" count as the same name and the second Add
    // raises.
    if (IndexOf(name) >= 0)
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    // The index is stored before the push, so Count() is still the position the new definition
    // gets.
    m_index.insert(NameKey(name), Count());
    m_defs.push_back({name, dataType, size});
}

QString TFieldDefs::NameKey(const QString &name)
{
    QString key;
    key.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name.at(i).unicode();
        // A surrogate pair is joined into one code point first, so characters outside the BMP are
        // case-folded whole.
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), name.at(++i).unicode());
        const char32_t folded = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(folded)) {
            key += QChar(QChar::highSurrogate(folded));
            key += QChar(QChar::lowSurrogate(folded));
        } else {
            key += QChar(char16_t(folded));
        }
    }
    return key;
}

const TFieldDef &TFieldDefs::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_defs[size_t(index)];
}

int TFieldDefs::IndexOf(const QString &name) const
{
    return m_index.value(NameKey(name), -1);
}

bool TField::IsNull() const
{
    const auto *row = m_dataSet.CurrentRowOrNull();
    return !row || !(*row)[size_t(m_index)].has_value();
}

QString TField::AsString() const
{
    const auto *row = m_dataSet.CurrentRowOrNull();
    if (!row)
        return {};
    const auto &value = (*row)[size_t(m_index)];
    return value ? *value : QString();
}

void TField::setAsString(const QString &value)
{
    QString text = value;
    // A cut that would split a pair drops it whole: with size 3, "ab" followed by one two-unit
    // character is four units; position 2 is a high surrogate, so keep falls to 2 and "ab" is
    // stored.
    if (text.size() > m_size) {
        qsizetype keep = m_size;
        // Never leave half of a character made of two UTF-16 units.
        if (keep > 0 && text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
    }
    m_dataSet.CurrentRow()[size_t(m_index)] = text;
}

void TField::Clear()
{
    m_dataSet.CurrentRow()[size_t(m_index)].reset();
}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::CreateDataSet()
{
    // Closing first drops any earlier columns and rows, so calling this again rebuilds the table
    // from the current FieldDefs.
    Close();
    for (int i = 0; i < FieldDefs.Count(); ++i) {
        const TFieldDef &def = FieldDefs.Items(i);
        m_fields.push_back(std::unique_ptr<TField>(new TField(*this, def.Name, def.Size, i)));
        // The position of each field matches its definition's position and its slot in every row.
        m_fieldIndex.insert(TFieldDefs::NameKey(def.Name), i);
    }
    m_active = true;
    First();
}

void TClientDataSet::Open()
{
    if (m_active)
        return;
    if (FieldDefs.Count() == 0)
        throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    CreateDataSet();
}

void TClientDataSet::Close()
{
    m_active = false;
    m_fields.clear();
    m_fieldIndex.clear();
    m_rows.clear();
    m_current = 0;
    m_eof = m_bof = true;
}

TField &TClientDataSet::Fields(int index)
{
    if (index < 0 || index >= FieldCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *m_fields[size_t(index)];
}

TField *TClientDataSet::FindField(const QString &name)
{
    const int index = m_fieldIndex.value(TFieldDefs::NameKey(name), -1);
    return index >= 0 ? m_fields[size_t(index)].get() : nullptr;
}

TField &TClientDataSet::FieldByName(const QString &name)
{
    if (TField *f = FindField(name))
        return *f;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

void TClientDataSet::First()
{
    m_current = 0;
    m_bof = true;
    m_eof = m_rows.empty();
}

void TClientDataSet::Last()
{
    m_current = m_rows.empty() ? 0 : int(m_rows.size()) - 1;
    m_eof = true;
    m_bof = m_rows.empty();
}

void TClientDataSet::Next()
{
    // At the last row the cursor stays put and only Eof turns true.
    if (m_current + 1 < int(m_rows.size())) {
        ++m_current;
        m_bof = false;
    } else {
        m_eof = true;
    }
}

void TClientDataSet::Prior()
{
    if (m_current > 0) {
        --m_current;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

void TClientDataSet::Append()
{
    CheckActive();
    // Each new row has one empty optional per column, so all its values start null.
    m_rows.emplace_back(m_fields.size());
    m_current = int(m_rows.size()) - 1;
    m_eof = m_bof = false;
}

void TClientDataSet::EmptyDataSet()
{
    CheckActive();
    m_rows.clear();
    First();
}

void TClientDataSet::CheckActive() const
{
    if (!m_active)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

TClientDataSet::Row &TClientDataSet::CurrentRow()
{
    CheckActive();
    // Writes need a row: on an empty table, call Append before setting a field.
    if (m_rows.empty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    return m_rows[size_t(m_current)];
}

const TClientDataSet::Row *TClientDataSet::CurrentRowOrNull() const
{
    if (!m_active || m_rows.empty())
        return nullptr;
    return &m_rows[size_t(m_current)];
}
