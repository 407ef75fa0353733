#pragma once

#include <QString>

// Sample data of the test tab's report-document and text-mode buttons: JSON array texts in the web
// applications' notation (Brazilian dates and amounts), with made-up companies, people and tax numbers, so an
// installer can check templates and printers without the web application. The label samples live with the
// label jobs (TWqPrincipal::Amostra...).
namespace AmostrasTeste {

// The QR pictures of the service-order documents and the sales quote are downloaded from `enderecoQrCode`
// (an upload folder of the web application, ending in "/").
QString OSComprovante(const QString &enderecoQrCode);
QString OSAcessorios();
QString OSTermoGarantia(const QString &enderecoQrCode);
QString OSServicos();
QString VendaOrcamento(const QString &enderecoQrCode);
// The quote's three items; the conditional-sale form prints the same ones.
QString VendaProdutos();
QString VendaNegociacao();
QString Carne();
QString CarneProdutos();
QString CarneReceber();
QString Recibo();
QString Condicional();
// The draft sales order in text mode: main record, three items, two payment terms, five instalments and one
// delivery.
QString DraftPrincipal();
QString DraftProdutos();
QString DraftNegociacao();
QString DraftContaFinanceira();
QString DraftEntrega();

// The QR picture file name the samples name: "qrcode_", 32 hexadecimal digits, ".png".
extern const QString NomeImagemQrCode;

} // namespace AmostrasTeste
