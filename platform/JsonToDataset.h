#pragma once

#include <QString>

class TClientDataSet;

// Fills the table from the text of a JSON array of objects: one 255-character text column per member of the
// first element (in its order), one row per element, the first row current. Strings read unescaped, numbers
// as written ("1.50" stays "1.50"), true/false as "True"/"False", null or a missing member as null, objects
// and arrays as their JSON text; a member whose name holds "." or "[" stays null. Empty text leaves the
// table as it was; "[]" leaves it closed without columns. Text that is not JSON, or a value that is not an
// array, raises EConvertError.
void JsonToDataset(const QString &json, TClientDataSet &ds);
