#include "platform/JsonToDataset.h"

#include "platform/ClientDataSet.h"
#include "platform/PdvException.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct Member;

// A parsed JSON value that keeps each number's text as written.
struct Node {
    enum Kind { Null, True, False, Number, String, Object, Array } kind = Null;
    std::string text; // number text or string value (UTF-8)
    // A vector of a pair holding the still incomplete Node does not build with every standard library.
    std::vector<Member> members;
    std::vector<Node> items;
};

// One member of an object: its name and its value.
struct Member {
    std::string first;
    Node second;
};

// Nesting deeper than this is refused rather than risking the stack while writing nested values back out.
constexpr size_t kMaxDepth = 512;

// The jobs' records have tens of members and their lists some thousands of rows. Past these bounds a text
// is refused while it is being read, so no command can hold the agent with a table it cannot use.
constexpr size_t kMaxColumns = JsonMaxColumns;
constexpr size_t kMaxCells = JsonMaxCells;
constexpr size_t kMaxValues = JsonMaxValues;

// A number's text with a decimal point, whatever the C locale: the parser hands a floating-point number's
// text with its lexer's decimal separator ("12,5" under pt_BR) in place of the JSON's ".". A JSON number
// holds nothing but digits, signs, exponent letters and its one decimal point.
std::string NumberText(std::string text)
{
    for (char &c : text)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E'))
            c = '.';
    return text;
}

class TreeBuilder
{
public:
    using json = nlohmann::json;

    Node root;
    std::string error;
    bool overLimit = false;

    // Ordinals (among all the numbers of the text, in order) of the numbers written "-0".
    std::vector<size_t> negativeZeros;

    bool null() { return Value(Node::Null, {}); }
    bool boolean(bool v) { return Value(v ? Node::True : Node::False, {}); }
    bool number_integer(json::number_integer_t v) { return Integer(v == 0, std::to_string(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return Integer(v == 0, std::to_string(v)); }
    bool number_float(json::number_float_t, const json::string_t &s)
    {
        ++m_numbers;
        return Value(Node::Number, NumberText(s));
    }
    bool string(json::string_t &v) { return Value(Node::String, std::move(v)); }
    bool binary(json::binary_t &) { return false; }
    bool start_object(std::size_t) { return Open(Node::Object); }
    bool key(json::string_t &k)
    {
        m_key = std::move(k);
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(Node::Array); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &ex)
    {
        error = ex.what();
        return false;
    }

private:
    // The parser gives an integer's value only; its text is the value's, except for a zero written "-0".
    bool Integer(bool zero, std::string text)
    {
        const size_t ordinal = m_numbers++;
        while (m_nextZero < negativeZeros.size() && negativeZeros[m_nextZero] < ordinal)
            ++m_nextZero;
        if (zero && m_nextZero < negativeZeros.size() && negativeZeros[m_nextZero] == ordinal)
            text = "-0";
        return Value(Node::Number, std::move(text));
    }
    Node *Place()
    {
        // Values nested in members (a list inside a cell) are kept too: their count is bound as well.
        if (++m_values > kMaxValues) {
            error = "mais de " + std::to_string(kMaxValues) + " valores JSON";
            overLimit = true;
            return nullptr;
        }
        if (m_stack.empty())
            return &root;
        Node *parent = m_stack.back();
        if (parent->kind == Node::Object) {
            // The first element of the array gives the columns.
            if (m_stack.size() == 2 && root.items.size() == 1 && parent->members.size() >= kMaxColumns) {
                error = "mais de " + std::to_string(kMaxColumns) + " membros no primeiro objeto";
                overLimit = true;
                return nullptr;
            }
            parent->members.push_back(Member{std::move(m_key), Node()});
            return &parent->members.back().second;
        }
        // Every further element is a row of as many cells as the first one has members.
        if (m_stack.size() == 1 && !parent->items.empty()) {
            const size_t columns = std::max<size_t>(1, parent->items.front().members.size());
            if ((parent->items.size() + 1) * columns > kMaxCells) {
                error = "mais de " + std::to_string(kMaxCells) + " valores (linhas vezes colunas)";
                overLimit = true;
                return nullptr;
            }
        }
        parent->items.emplace_back();
        return &parent->items.back();
    }
    bool Value(Node::Kind kind, std::string text)
    {
        Node *n = Place();
        if (!n)
            return false;
        n->kind = kind;
        n->text = std::move(text);
        return true;
    }
    bool Open(Node::Kind kind)
    {
        if (m_stack.size() >= kMaxDepth) {
            error = "nesting too deep";
            return false;
        }
        Node *n = Place();
        if (!n)
            return false;
        n->kind = kind;
        m_stack.push_back(n);
        return true;
    }
    bool Close()
    {
        m_stack.pop_back();
        return true;
    }

    std::vector<Node *> m_stack;
    std::string m_key;
    size_t m_numbers = 0;
    size_t m_values = 0;
    size_t m_nextZero = 0;
};

// Ordinals of the numbers written "-0" among all the numbers of a JSON text, in order. Strings are
// skipped, so only number tokens count; a text that does not parse fails anyway.
std::vector<size_t> NegativeZeros(const std::string &text)
{
    std::vector<size_t> zeros;
    size_t ordinal = 0;
    const auto numberChar = [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const size_t start = i;
            while (i < text.size() && numberChar(text[i]))
                ++i;
            if (text.compare(start, i - start, "-0") == 0)
                zeros.push_back(ordinal);
            ++ordinal;
        } else {
            ++i;
        }
    }
    return zeros;
}

void WriteString(std::string &out, const std::string &s)
{
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

// Compact JSON text of a value, numbers as written.
void WriteJson(std::string &out, const Node &n)
{
    switch (n.kind) {
    case Node::Null: out += "null"; break;
    case Node::True: out += "true"; break;
    case Node::False: out += "false"; break;
    case Node::Number: out += n.text; break;
    case Node::String: WriteString(out, n.text); break;
    case Node::Object:
        out += '{';
        for (size_t i = 0; i < n.members.size(); ++i) {
            if (i)
                out += ',';
            WriteString(out, n.members[i].first);
            out += ':';
            WriteJson(out, n.members[i].second);
        }
        out += '}';
        break;
    case Node::Array:
        out += '[';
        for (size_t i = 0; i < n.items.size(); ++i) {
            if (i)
                out += ',';
            WriteJson(out, n.items[i]);
        }
        out += ']';
        break;
    }
}

} // namespace

void JsonToDataset(const QString &json, TClientDataSet &ds)
{
    if (json.isEmpty())
        return;

    TreeBuilder builder;
    const std::string utf8 = json.toStdString();
    builder.negativeZeros = NegativeZeros(utf8);
    if (!nlohmann::json::sax_parse(utf8, &builder, nlohmann::json::input_format_t::json, true, false)) {
        if (builder.overLimit)
            throw EConvertError(QStringLiteral("Dados JSON grandes demais: %1").arg(QString::fromStdString(builder.error)));
        throw EConvertError(QStringLiteral("Invalid JSON: %1").arg(QString::fromStdString(builder.error)));
    }
    const Node &root = builder.root;
    if (root.kind != Node::Array)
        throw EConvertError(QStringLiteral("Invalid class typecast"));

    // Columns: the members of the first element, by their first occurrence. Each member is looked up once
    // per element through a map of the column names, so a record of many members costs in proportion to them.
    ds.Close();
    ds.FieldDefs.Clear();
    std::unordered_map<std::string, size_t> columnOf;
    size_t columns = 0;
    if (!root.items.empty() && root.items.front().kind == Node::Object) {
        for (const auto &m : root.items.front().members) {
            const QString name = QString::fromStdString(m.first);
            if (ds.FieldDefs.IndexOf(name) >= 0)
                continue;
            ds.FieldDefs.Add(name, ftWideString, 255);
            // A name with "." or "[" is taken as a path into nested values and never matches a member.
            if (m.first.find_first_of(".[") == std::string::npos)
                columnOf.emplace(m.first, columns);
            ++columns;
        }
    }
    if (columns == 0)
        return;

    ds.CreateDataSet();
    // The row in which each column last took a value: a repeated member keeps its first value.
    std::vector<size_t> filledIn(columns, 0);
    size_t row = 0;
    for (const Node &element : root.items) {
        ds.Append();
        ++row;
        if (element.kind != Node::Object)
            continue;
        for (const auto &m : element.members) {
            const auto found = columnOf.find(m.first);
            if (found == columnOf.end() || filledIn[found->second] == row)
                continue;
            filledIn[found->second] = row;
            const Node &v = m.second;
            TField &field = ds.Fields(int(found->second));
            switch (v.kind) {
            case Node::Null: break;
            case Node::True: field.setAsString(QStringLiteral("True")); break;
            case Node::False: field.setAsString(QStringLiteral("False")); break;
            case Node::Number:
            case Node::String: field.setAsString(QString::fromStdString(v.text)); break;
            case Node::Object:
            case Node::Array: {
                std::string text;
                WriteJson(text, v);
                field.setAsString(QString::fromStdString(text));
                break;
            }
            }
        }
        ds.Post();
    }
    ds.First();
}
