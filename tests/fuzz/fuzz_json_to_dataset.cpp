// libFuzzer target: any bytes as the JSON text of a job. JsonToDataset must fill the table or raise one of
// the program's exceptions; it must never crash, hang or leak. Every row and column is read back.
#include "platform/ClientDataSet.h"
#include "platform/JsonToDataset.h"
#include "platform/PdvException.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString json = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    TClientDataSet ds;
    try {
        JsonToDataset(json, ds);
        for (ds.First(); !ds.Eof(); ds.Next())
            for (int i = 0; i < ds.FieldCount(); ++i)
                if (ds.Fields(i).AsString().size() > 255)
                    __builtin_trap();
    } catch (const Exception &) {
    }
    return 0;
}
