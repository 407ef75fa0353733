/*
 * Builds the test tab's sample inputs as literal JSON array texts, each shaped like one argument
 * of a DocumentosRelatorio job or of the text-mode draft. Main records are one-object arrays and
 * lists are longer arrays. The service-order samples are assembled from shared fragments that have
 * no braces and end in a comma, so they only work joined in the order the functions use, with the
 * last literal closing the object and the array. Only the three samples whose jobs download a QR
 * picture take the web address, which Qr splices in together with NomeImagemQrCode.
 */
#include "agent/AmostrasTeste.h"

namespace AmostrasTeste {

// A plain picture file name with no folder part, no leading dot and a .png extension, so
// SalvarImagem's name check lets it through and the picture is written into the current folder
// under this name.
const QString NomeImagemQrCode = QStringLiteral("qrcode_5f2b9c1e8a7d4f60b3c2e1d0a9f8e7d6.png");

namespace {

// The header every service-order sample shares.
const char kCabecalhoOS[] =
    R"("NomeFantasia":"Loja Modelo Velnori","RazaoSocial":"Velnori Serviços de Informática Ltda",)"
    R"("Endereco":"Rua das Acácias, 250 - Centro","Cidade":"Porto Velho - RO","NumeroOS":"987654654",)";
// Device fields shared by the receipt and the warranty term; like the header it ends with a comma,
// so another field must always follow it.
const char kAparelho[] =
    R"("Aparelho_Nome":"Notebook","Aparelho_Marca":"Velnori Tech","Aparelho_Modelo":"VT-1500",)"
    R"("Aparelho_NumeroSerie":"VT15-0042-7781",)";

// Both placeholders are filled by one arg call, which substitutes in a single pass, so a "%2"
// inside the address stays as text instead of becoming the file name.
QString Qr(const QString &enderecoQrCode)
{
    // BaixarQrCode fetches CaminhoWebImagemQrCode and NomeImagemQrCode joined with nothing between
    // them, so only an address ending in "/" yields that folder plus the file name.
    return QStringLiteral(R"("CaminhoWebImagemQrCode":"%1","NomeImagemQrCode":"%2",)").arg(enderecoQrCode, NomeImagemQrCode);
}

} // namespace

// Valor is "0", not empty, so the job prints "Valor 0" instead of the not-yet-defined notice; the
// forecast date and hour are parsed as two separate date-time texts, each showing its own part.
QString OSComprovante(const QString &enderecoQrCode)
{
    return QStringLiteral(R"([{"TipoDocumento":"OSComprovante",)") + Qr(enderecoQrCode) +
           QString::fromUtf8(kCabecalhoOS) +
           QStringLiteral(R"("DataEmissao":"15/01/2020","Cliente_Nome":"Marina Duarte Velnori","Telefone":"(69) 3221-4455",)") +
           QString::fromUtf8(kAparelho) +
           QStringLiteral(
               R"("Atendente_Nome":"Rafael Teixeira","Aparelho_Situacao":"Carcaça com riscos na tampa",)"
               R"("DefeitoReclamado":"não funciona","Valor":"0","DataPrevisaoOrcamento":"15/01/2012",)"
               R"("HoraPrevisaoOrcamento":"15:00","Tecnico_Nome":"Bruno Carvalho",)"
               R"("Aviso":"Aparelhos não retirados em 90 dias após o aviso de conclusão serão descartados.",)"
               R"("Usuario_Nome":"root","Obs":"Cliente pede contato por telefone antes do orçamento."}])");
}

// Two rows, so the memo gets the heading line and then "3 Baterias" and "1 Bolsa"; an "[]" text
// would print the no-accessories note instead.
QString OSAcessorios()
{
    return QStringLiteral(
        R"([{"Quantidade":"3","Acessorio_Nome":"Baterias"},{"Quantidade":"1","Acessorio_Nome":"Bolsa"}])");
}

// DataVencimentoGarantia is set, so the term states the warranty date, and Valor "321,45" is
// neither empty nor "0,00", so it prints as "O Valor de 321,45".
QString OSTermoGarantia(const QString &enderecoQrCode)
{
    return QStringLiteral("[{") + Qr(enderecoQrCode) + QString::fromUtf8(kCabecalhoOS) +
           QStringLiteral(
               R"("DataEmissao":"15/01/2020","DataConserto":"16/01/2020","DataEntrega":"17/01/2020",)"
               R"("DataVencimentoGarantia":"18/01/2020","Cliente_Nome":"Marina Duarte Velnori",)") +
           QString::fromUtf8(kAparelho) +
           QStringLiteral(R"("TecnicoResponsavel_Nome":"Bruno Carvalho","Valor":"321,45","Usuario_Nome":"root"}])");
}

// Three services: the list grows from 4.05 to 4.05 + 3 × 2.54 = 11.67 and the band from 66.41 to
// 74.03.
QString OSServicos()
{
    return QStringLiteral(
        R"([{"Servico_Descricao":"Formatação"},{"Servico_Descricao":"Limpeza"},)"
        R"({"Servico_Descricao":"Instalação do sistema operacional"}])");
}

// DataVencimentoOrcamento parses to a date above zero, so the due date is printed;
// PercentualTotalDesconto "2,05" shows as "2,05%" and TotalQtdItens as "Total de Itens 3". The
// totals are texts printed as sent, not sums worked out from VendaProdutos.
QString VendaOrcamento(const QString &enderecoQrCode)
{
    return QStringLiteral("[{") + Qr(enderecoQrCode) +
           QStringLiteral(
               R"("RazaoSocial":"Velnori Comércio de Periféricos Ltda","CNPJ":"11.222.333/0001-81",)"
               R"("Venda_Numero":"987654654","DataEmissao":"15/01/2020","DataVencimentoOrcamento":"16/01/2021",)"
               R"("Cliente_Nome":"Otávio Ramos Velnori","Vendedor_Nome":"Helena Prado",)"
               R"("Obs":"Texto de observação de exemplo para conferir a quebra de linhas do modelo impresso, )"
               R"(com palavras suficientes para ocupar mais de uma linha do campo de observações.",)"
               R"("TotalQtdItens":"3","ValorTotalBruto":"10989,65","ValorTotalDesconto":"9,65",)"
               R"("PercentualTotalDesconto":"2,05","ValorTotalLiquido":"99,65","Usuario_Nome":"root",)"
               R"("EntregaLogradouro_Nome":"Avenida Sete de Setembro","EntregaEndereco_Numero":"1200",)"
               R"("EntregaBairro_Nome":"Nossa Senhora das Graças","EntregaTelefone":"(69) 99911-2233",)"
               R"("EntregaEndereco_Complemento":"Sala 4"}])");
}

// Amounts use a dot for thousands and a comma for decimals; having rows makes CarregarLista bind
// the item texts to this list.
QString VendaProdutos()
{
    return QStringLiteral(
        R"([{"Produto_Codigo":"01","Produto_Nome":"MOUSE OPTICO USB","Quantidade":"989,00","ValorUnitario":"1,00",)"
        R"("ValorDesconto":"0,00","ValorTotal":"989,00"},)"
        R"({"Produto_Codigo":"02","Produto_Nome":"MOUSE SEM FIO","Quantidade":"9.128,00","ValorUnitario":"1,00",)"
        R"("ValorDesconto":"0,00","ValorTotal":"9.128,00"},)"
        R"({"Produto_Codigo":"03","Produto_Nome":"TECLADO ABNT2","Quantidade":"8.995,00","ValorUnitario":"0,10",)"
        R"("ValorDesconto":"27,85","ValorTotal":"871,65"}])");
}

// Three payment rows for the negotiation subreport's pipeline.
QString VendaNegociacao()
{
    return QStringLiteral(
        R"([{"FormaCobranca_Descricao":"Cartão de Crédito","Valor":"750,49"},)"
        R"({"FormaCobranca_Descricao":"Cartão de Débito","Valor":"751,97"},)"
        R"({"FormaCobranca_Descricao":"Boleto Bancário","Valor":"51,98"}])");
}

// The quote's sale fields without the QR and delivery keys, since the booklet job downloads no
// picture.
QString Carne()
{
    return QStringLiteral(
        R"([{"RazaoSocial":"Velnori Comércio de Periféricos Ltda","CNPJ":"11.222.333/0001-81",)"
        R"("Venda_Numero":"987654654","DataEmissao":"15/01/2020","Cliente_Nome":"Otávio Ramos Velnori",)"
        R"("Vendedor_Nome":"Helena Prado","TotalQtdItens":"3","ValorTotalBruto":"10989,65",)"
        R"("ValorTotalDesconto":"9,65","PercentualTotalDesconto":"2,05","ValorTotalLiquido":"99,65",)"
        R"("Usuario_Nome":"root"}])");
}

// Quantities come without decimals here, and there is no ValorDesconto key.
QString CarneProdutos()
{
    return QStringLiteral(
        R"([{"Produto_Codigo":"01","Produto_Nome":"MOUSE OPTICO USB","Quantidade":"989","ValorUnitario":"1,00",)"
        R"("ValorTotal":"989,00"},)"
        R"({"Produto_Codigo":"02","Produto_Nome":"MOUSE SEM FIO","Quantidade":"9128","ValorUnitario":"1,00",)"
        R"("ValorTotal":"9.128,00"},)"
        R"({"Produto_Codigo":"03","Produto_Nome":"TECLADO ABNT2","Quantidade":"8995","ValorUnitario":"0,10",)"
        R"("ValorTotal":"871,65"}])");
}

// Three instalments, Etapa counting "01/03" to "03/03"; 33,22 + 33,22 + 33,21 = 99,65, the
// booklet's ValorTotalLiquido.
QString CarneReceber()
{
    return QStringLiteral(
        R"([{"Id":"1","Etapa":"01/03","FormaCobranca":"Dinheiro","DataVencimento":"15/08/2021","Valor":"33,22"},)"
        R"({"Id":"2","Etapa":"02/03","FormaCobranca":"Duplicata","DataVencimento":"17/08/2021","Valor":"33,22"},)"
        R"({"Id":"3","Etapa":"03/03","FormaCobranca":"Cartão","DataVencimento":"19/08/2021","Valor":"33,21"}])");
}

// The receipt job works out only the Valor text, wrapping the field in more "#" marks; every other
// field reaches the layout's database texts as sent.
QString Recibo()
{
    return QStringLiteral(
        R"([{"Empresa_NomeFantasia":"Loja Modelo Velnori","Empresa_RazaoSocial":"Velnori Materiais de Construção Ltda",)"
        R"("Empresa_CNPJ":"11.222.333/0001-81","Usuario_Nome":"Admin","DataHoraImpressao":"01/01/2021 15:35:21",)"
        R"("NumeroDocumento":"000458","DataEmissao":"Porto Velho, 01 de janeiro de 2021",)"
        R"("Cliente_Nome":"000123 - Lucas Fernandes Velnori","Cliente_CPFCNPJ":"123.456.789-09",)"
        R"("Referente":"Referente ao pagamento das contas 1187 e 1188, com dedução de crédito de 25,00, )"
        R"(texto de exemplo para completar as linhas do recibo impresso.",)"
        R"("Valor":"###500,25#","QuantiaExtenso":"A supra quantia de #Quinhentos e vinte e cinco reais#"}])");
}

// Given to EspelhoFaturamento with Condicional set, Natureza is replaced by "CONDICIONAL" and the
// non-empty Obs is followed by an empty line and the declaration; there are no QR keys because
// that job downloads nothing.
QString Condicional()
{
    return QStringLiteral(
        R"([{"Natureza":"Retirada de estoque","NomeFantasia":"Loja Modelo Velnori",)"
        R"("RazaoSocial":"Velnori Confecções Ltda","CNPJ":"11.222.333/0001-81","NumeroPedido":"987654654",)"
        R"("DataEmissao":"15/01/2020","Cliente_Nome":"Beatriz Lopes Velnori",)"
        R"("Obs":"Texto de observação de exemplo para conferir a quebra de linhas do formulário.",)"
        R"("TotalQtdItens":"3","ValorTotalBruto":"10.989,65","ValorTotalDesconto":"1.239,65",)"
        R"("PercentualTotalDesconto":"12,05","ValorTotalLiquido":"1.299,65","Usuario_Nome":"Admin",)"
        R"("EntregaLogradouro_Nome":"Rua Dom Pedro II","EntregaEndereco_Numero":"77","EntregaBairro_Nome":"Centro",)"
        R"("EntregaTelefone":"(69) 3224-8899","EntregaEndereco_Complemento":"Fundos"}])");
}

// Venda_Numero 20451 is the prefix of each instalment's NumeroDocumento in DraftContaFinanceira.
QString DraftPrincipal()
{
    return QStringLiteral(
        R"([{"NomeFantasia":"Loja Modelo Velnori","RazaoSocial":"Velnori Comércio de Móveis Ltda",)"
        R"("Logradouro_Nome":"Avenida Carlos Gomes","Endereco_Numero":"1500","Bairro_Nome":"Centro",)"
        R"("Cidade_UF":"Porto Velho/RO","Telefone":"(69) 3225-7788","Venda_Numero":"20451",)"
        R"("DataEmissao":"15/01/2020","Usuario_Nome":"root","Cliente_NomeCompleto":"Fernanda Castro Velnori",)"
        R"("Cliente_NomeUsual":"Fernanda","Vendedor_NomeUsual":"Helena",)"
        R"("Obs":"Entregar no período da tarde. Conferir as medidas do ambiente antes da montagem e avisar a cliente )"
        R"(por telefone com uma hora de antecedência."}])");
}

// Each row's totals agree: 2 × 89,90 = 179,80 less 9,80 gives 170,00; 1,5 × 120,00 = 180,00 with
// no discount; 4 × 75,00 = 300,00 less 15,00 gives 285,00. The second row's fractional M2 quantity
// and empty Complemento_Item cover those cases.
QString DraftProdutos()
{
    return QStringLiteral(
        R"([{"Quantidade":"2","UnidadeMedida":"UN","Produto_Codigo":"1021","Produto_Nome":"BANQUETA 17 BAR ENC",)"
        R"("Marca_Nome":"VELNORI MOVEIS","ValorUnitario":"89,90","ValorTotalBruto":"179,80","ValorTotalDesconto":"9,80",)"
        R"("ValorTotalLiquido":"170,00","Complemento_Item":"Assento estofado na cor preta"},)"
        R"({"Quantidade":"1,5","UnidadeMedida":"M2","Produto_Codigo":"2203","Produto_Nome":"CHAPA LISA ALTA PES",)"
        R"("Marca_Nome":"VELNORI CHAPAS","ValorUnitario":"120,00","ValorTotalBruto":"180,00","ValorTotalDesconto":"0,00",)"
        R"("ValorTotalLiquido":"180,00","Complemento_Item":""},)"
        R"({"Quantidade":"4","UnidadeMedida":"UN","Produto_Codigo":"3310","Produto_Nome":"CADEIRA FIXA EMPILHAVEL",)"
        R"("Marca_Nome":"VELNORI MOVEIS","ValorUnitario":"75,00","ValorTotalBruto":"300,00","ValorTotalDesconto":"15,00",)"
        R"("ValorTotalLiquido":"285,00","Complemento_Item":"Referência 0223 123"}])");
}

// 135,00 + 500,00 = 635,00, the sum of the three items' net totals (170,00 + 180,00 + 285,00).
QString DraftNegociacao()
{
    return QStringLiteral(
        R"([{"FormaCobranca_Descricao":"Dinheiro","PlanoCobranca_Descricao":"À vista","ValorCobranca":"135,00"},)"
        R"({"FormaCobranca_Descricao":"Cartão de Crédito","PlanoCobranca_Descricao":"5x sem juros","ValorCobranca":"500,00"}])");
}

// Five monthly instalments of 100,00 add up to the 500,00 paid by credit card, each numbered with
// the sale number and its stage.
QString DraftContaFinanceira()
{
    return QStringLiteral(
        R"([{"Etapa":"1/5","NumeroDocumento":"20451-1","DataVencimento":"15/02/2020","Valor":"100,00"},)"
        R"({"Etapa":"2/5","NumeroDocumento":"20451-2","DataVencimento":"15/03/2020","Valor":"100,00"},)"
        R"({"Etapa":"3/5","NumeroDocumento":"20451-3","DataVencimento":"15/04/2020","Valor":"100,00"},)"
        R"({"Etapa":"4/5","NumeroDocumento":"20451-4","DataVencimento":"15/05/2020","Valor":"100,00"},)"
        R"({"Etapa":"5/5","NumeroDocumento":"20451-5","DataVencimento":"15/06/2020","Valor":"100,00"}])");
}

// A single delivery, with its date and hour as separate fields.
QString DraftEntrega()
{
    return QStringLiteral(
        R"([{"Logradouro_Nome":"Rua Joaquim Nabuco","NumeroEndereco":"321","ComplementoEndereco":"Casa 2",)"
        R"("Bairro_Nome":"Olaria","Cidade_UF":"Porto Velho/RO","Recebedor":"Fernanda Castro","Contato":"(69) 99955-1122",)"
        R"("DataEntrega":"20/01/2020","HoraEntrega":"14:30"}])");
}

} // namespace AmostrasTeste
