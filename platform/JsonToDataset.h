#pragma once

#include <QString>

#include <cstddef>

class TClientDataSet;

// A text whose first element has more members than this, whose rows times columns pass the second bound,
// or that holds more values than the third at any depth, is refused (EConvertError "Dados JSON grandes
// demais: ...") while it is being read.
inline constexpr std::size_t JsonMaxColumns = 65536;
inline constexpr std::size_t JsonMaxCells = 250000;
inline constexpr std::size_t JsonMaxValues = 500000;

// Fills the table from the text of a JSON array of objects: one 255-character text column per member of the
// first element (in its order), one row per element, the first row current. Strings read unescaped, numbers
// as written whatever the locale ("1.50" stays "1.50", also under pt_BR), true/false as "True"/"False", null or a missing member as null, objects
// and arrays as their JSON text; a member whose name holds "." or "[" stays null. Empty text leaves the
// table as it was; "[]" leaves it closed without columns. Text that is not JSON, or a value that is not an
// array, raises EConvertError.
void JsonToDataset(const QString &json, TClientDataSet &ds);
