/*
 * Builds sample report data as JSON-array text: each constant or function yields one array whose
 * objects hold every value as a string, with comma decimals, dot thousands separators and
 * dd/MM/yyyy dates. Header arrays have one object and line-item arrays several. The functions put
 * their arguments (QR address and picture name, date, amount, note) into numbered placeholders,
 * and the constants are fixed. Several samples share the same sale number and company details.
 */
#pragma once

// Sample data of the report documents, as the test tab sends it (Brazilian notation, made-up names).

#include <QString>
#include <QStringList>

namespace amostras {

// The QR picture's base address is filled in by the test (a local server).
inline QString OSComprovante(const QString &baseQr, const QString &nomeQr, const QString &valor = QStringLiteral("0"))
{
    // The several-argument arg() fills %1..%3 in one pass, so a '%' inside an argument is not read
    // as a placeholder. Arguments go into the JSON as they stand, so they must not contain quotes
    // or backslashes.
    return QStringLiteral(
               R"([{"TipoDocumento":"OS","CaminhoWebImagemQrCode":"%1","NomeImagemQrCode":"%2",)"
               R"("NomeFantasia":"Assistência Técnica Alfa","RazaoSocial":"Alfa Serviços de Informática Ltda",)"
               R"("Endereco":"Rua das Palmeiras, 100 - Centro","Cidade":"Campinas - SP","NumeroOS":"987654654",)"
               R"("DataEmissao":"15/01/2020","Cliente_Nome":"Maria Aparecida Souza","Telefone":"(19) 3232-4545",)"
               R"("Aparelho_Nome":"Notebook","Aparelho_Modelo":"Inspira 15","Aparelho_Marca":"Dellta",)"
               R"("Aparelho_NumeroSerie":"SN-778899","Atendente_Nome":"Carlos Lima","Aparelho_Situacao":"Tela riscada",)"
               R"("DefeitoReclamado":"não funciona","Valor":"%3","DataPrevisaoOrcamento":"15/01/2012",)"
               R"("HoraPrevisaoOrcamento":"15:00","Tecnico_Nome":"João Pereira","Aviso":"Aparelhos não retirados em 90 dias serão descartados",)"
               R"("Obs":"Cliente pediu urgência","Usuario_Nome":"root"}])")
        .arg(baseQr, nomeQr, valor);
}

// Each accessory row carries its quantity and name apart, for example 3 and "Baterias".
inline const QString OSAcessorios =
    QStringLiteral(R"([{"Quantidade":"3","Acessorio_Nome":"Baterias"},{"Quantidade":"1","Acessorio_Nome":"Bolsa"}])");

// Two defaults: the amount "321,45" and the warranty expiry date "18/01/2020".
inline QString OSTermoGarantia(const QString &baseQr, const QString &nomeQr, const QString &valor = QStringLiteral("321,45"),
                               const QString &garantia = QStringLiteral("18/01/2020"))
{
    // %4 appears in the text before %3, but arg() matches by number, not by position, so
    // `garantia` fills DataVencimentoGarantia and `valor` fills Valor. Unlike OSComprovante there
    // is no TipoDocumento field.
    return QStringLiteral(
               R"([{"CaminhoWebImagemQrCode":"%1","NomeImagemQrCode":"%2",)"
               R"("NomeFantasia":"Assistência Técnica Alfa","RazaoSocial":"Alfa Serviços de Informática Ltda",)"
               R"("Endereco":"Rua das Palmeiras, 100 - Centro","Cidade":"Campinas - SP","NumeroOS":"987654654",)"
               R"("DataEmissao":"15/01/2020","DataConserto":"16/01/2020","DataEntrega":"17/01/2020",)"
               R"("DataVencimentoGarantia":"%4","Cliente_Nome":"Maria Aparecida Souza","Aparelho_Nome":"Notebook",)"
               R"("Aparelho_Modelo":"Inspira 15","Aparelho_Marca":"Dellta","Aparelho_NumeroSerie":"SN-778899",)"
               R"("TecnicoResponsavel_Nome":"João Pereira","Valor":"%3","Usuario_Nome":"root"}])")
        .arg(baseQr, nomeQr, valor, garantia);
}

// Service rows hold only a description.
inline const QString OSServicos = QStringLiteral(
    R"([{"Servico_Descricao":"Formatação"},{"Servico_Descricao":"Limpeza interna"},)"
    R"({"Servico_Descricao":"Instalação do sistema operacional"}])");

inline QString VendaOrcamento(const QString &baseQr, const QString &nomeQr,
                              const QString &vencimento = QStringLiteral("16/01/2021"))
{
    // `vencimento` fills DataVencimentoOrcamento. The totals are fixed strings and are not derived
    // from Produtos.
    return QStringLiteral(
               R"([{"CaminhoWebImagemQrCode":"%1","NomeImagemQrCode":"%2","RazaoSocial":"Beta Comércio de Periféricos Ltda",)"
               R"("CNPJ":"11.222.333/0001-81","Venda_Numero":"987654654","DataEmissao":"15/01/2020",)"
               R"("DataVencimentoOrcamento":"%3","Cliente_Nome":"José da Silva","Vendedor_Nome":"Ana Paula",)"
               R"("Obs":"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua.",)"
               R"("TotalQtdItens":"3","ValorTotalBruto":"10989,65","ValorTotalDesconto":"9,65",)"
               R"("PercentualTotalDesconto":"2,05","ValorTotalLiquido":"99,65","Usuario_Nome":"root",)"
               R"("EntregaLogradouro_Nome":"Avenida Brasil","EntregaEndereco_Numero":"1500","EntregaBairro_Nome":"Jardim América",)"
               R"("EntregaTelefone":"(19) 99876-5432","EntregaEndereco_Complemento":"Bloco B, apto 12"}])")
        .arg(baseQr, nomeQr, vencimento);
}

// Each row's total is quantity times unit price less discount: 8.995,00 × 0,10 = 899,50, minus
// 27,85, gives 871,65. The first two rows have no discount, so 989,00 × 1,00 = 989,00.
inline const QString Produtos = QStringLiteral(
    R"([{"Produto_Nome":"MOUSE OPTICO USB","Produto_Codigo":"01","Quantidade":"989,00","ValorUnitario":"1,00","ValorDesconto":"0,00","ValorTotal":"989,00"},)"
    R"({"Produto_Nome":"MOUSE SEM FIO","Produto_Codigo":"02","Quantidade":"9.128,00","ValorUnitario":"1,00","ValorDesconto":"0,00","ValorTotal":"9.128,00"},)"
    R"({"Produto_Nome":"TECLADO ABNT2","Produto_Codigo":"03","Quantidade":"8.995,00","ValorUnitario":"0,10","ValorDesconto":"27,85","ValorTotal":"871,65"}])");

// n items named "PRODUTO 1" .. "PRODUTO n".
inline QString ProdutosN(int n)
{
    // For n of zero or less the loop never runs and the result is "[]".
    QStringList rows;
    // The first arg(i) fills every %1, then the second fills %2 padded to at least two digits. For
    // i = 3 this gives name "PRODUTO 3", code "03" and price "3,50". For i = 100 the code is
    // "100".
    for (int i = 1; i <= n; ++i)
        rows << QStringLiteral(R"({"Produto_Nome":"PRODUTO %1","Produto_Codigo":"%2","Quantidade":"1,00","ValorUnitario":"%1,50","ValorTotal":"%1,50"})")
                    .arg(i)
                    .arg(i, 2, 10, QLatin1Char('0'));
    // Rows are joined with commas inside brackets, so the result is one JSON array.
    return QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Three payment terms summing to 1554,44 (750,49 + 751,97 + 51,98).
inline const QString Negociacao = QStringLiteral(
    R"([{"FormaCobranca_Descricao":"Cartão de Crédito","Valor":"750,49"},{"FormaCobranca_Descricao":"Cartão de Débito","Valor":"751,97"},)"
    R"({"FormaCobranca_Descricao":"Boleto Bancário","Valor":"51,98"}])");

// Same sale header as VendaOrcamento but with no QR fields, for the instalment booklet.
inline const QString Carne = QStringLiteral(
    R"([{"RazaoSocial":"Beta Comércio de Periféricos Ltda","CNPJ":"11.222.333/0001-81","Venda_Numero":"987654654",)"
    R"("DataEmissao":"15/01/2020","Cliente_Nome":"José da Silva","Vendedor_Nome":"Ana Paula","TotalQtdItens":"3",)"
    R"("ValorTotalBruto":"10989,65","ValorTotalDesconto":"9,65","PercentualTotalDesconto":"2,05","ValorTotalLiquido":"99,65",)"
    R"("Usuario_Nome":"root"}])");

// The item totals 50,00 + 35,00 + 14,65 = 99,65 equal Carne's ValorTotalLiquido.
inline const QString CarneProdutos = QStringLiteral(
    R"([{"Produto_Nome":"MOUSE OPTICO USB","Produto_Codigo":"01","Quantidade":"2","ValorUnitario":"25,00","ValorTotal":"50,00"},)"
    R"({"Produto_Nome":"MOUSE SEM FIO","Produto_Codigo":"02","Quantidade":"1","ValorUnitario":"35,00","ValorTotal":"35,00"},)"
    R"({"Produto_Nome":"TECLADO ABNT2","Produto_Codigo":"03","Quantidade":"1","ValorUnitario":"14,65","ValorTotal":"14,65"}])");

// The three instalments also sum to 99,65. The last is a cent lower (33,21), which takes up the
// remainder of 99,65 split three ways. Etapa reads as instalment number over count.
inline const QString CarneReceber = QStringLiteral(
    R"([{"Id":"101","Etapa":"01/03","FormaCobranca":"Dinheiro","DataVencimento":"15/08/2021","Valor":"33,22"},)"
    R"({"Id":"102","Etapa":"02/03","FormaCobranca":"Duplicata","DataVencimento":"17/08/2021","Valor":"33,22"},)"
    R"({"Id":"103","Etapa":"03/03","FormaCobranca":"Cartão","DataVencimento":"19/08/2021","Valor":"33,21"}])");

inline QString Recibo(const QString &quantia = QStringLiteral("A supra quantia de #Quinhentos e vinte e cinco reais#"))
{
    // Only QuantiaExtenso is replaced. Valor keeps its '#' characters as given.
    return QStringLiteral(
               R"([{"Empresa_NomeFantasia":"Gama Materiais","Empresa_RazaoSocial":"Gama Materiais de Construção Ltda",)"
               R"("Empresa_CNPJ":"11.222.333/0001-81","Usuario_Nome":"Admin","DataHoraImpressao":"01/01/2021 15:35:21",)"
               R"("NumeroDocumento":"4521","DataEmissao":"Campinas, 01 de janeiro de 2021","Cliente_Nome":"000123 - Pedro Alves",)"
               R"("Cliente_CPFCNPJ":"123.456.789-09","Referente":"Referente ao pagamento das contas 4410 e 4411 com dedução de crédito de 10,00 lorem ipsum dolor sit amet consectetur",)"
               R"("Valor":"###500,25#","QuantiaExtenso":"%1"}])")
        .arg(quantia);
}

inline QString Condicional(const QString &obs = QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit."))
{
    // `obs` fills Obs as it stands. The amounts use dot thousands separators, such as 10.989,65,
    // unlike the 10989,65 in the sale samples.
    return QStringLiteral(
               R"([{"Natureza":"Retirada de estoque","NomeFantasia":"Delta Modas","RazaoSocial":"Delta Confecções Ltda",)"
               R"("CNPJ":"11.222.333/0001-81","NumeroPedido":"987654654","DataEmissao":"15/01/2020","Cliente_Nome":"Luiza Mendes",)"
               R"("Obs":"%1","TotalQtdItens":"3","ValorTotalBruto":"10.989,65","ValorTotalDesconto":"1.239,65",)"
               R"("PercentualTotalDesconto":"12,05","ValorTotalLiquido":"1.299,65","Usuario_Nome":"Admin",)"
               R"("EntregaLogradouro_Nome":"Rua XV de Novembro","EntregaEndereco_Numero":"45","EntregaBairro_Nome":"Centro",)"
               R"("EntregaTelefone":"(19) 3030-4040","EntregaEndereco_Complemento":"Loja 2"}])")
        .arg(obs);
}

} // namespace amostras
