// Random bytes into the NF-e document collection, read as the agent reads a fetched answer (one character
// per byte): any input must load what it can or end in an exception of the program's own hierarchy, never
// crash, hang or read out of bounds. The QR-code text of each document read is built too.
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"
#include "platform/CodePage.h"
#include "platform/PdvException.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TPdvNFe *pdv = [] {
        auto *p = new TPdvNFe;
        p->Configuracoes().Geral.ModeloDF = moNFCe;
        p->Configuracoes().Geral.VersaoQRCode = veqr000;
        return p;
    }();
    TNotasFiscais &notas = pdv->NotasFiscais();
    notas.Clear();
    const QString texto = CodePage::FromCp1252(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    try {
        notas.LoadFromString(texto);
    } catch (const Exception &) {
    }
    for (int i = 0; i < notas.Count(); ++i) {
        const TNFe &n = notas.Items(i)->NFe();
        try {
            pdv->GetURLQRCode(n.Ide->cUF, n.Ide->tpAmb, n.infNFe->ID, n.Dest->CNPJCPF, n.Ide->dEmi, n.Total->ICMSTot->vNF,
                              n.Total->ICMSTot->vICMS, n.signature->DigestValue, n.infNFe->Versao());
        } catch (const Exception &) {
        }
    }
    return 0;
}
