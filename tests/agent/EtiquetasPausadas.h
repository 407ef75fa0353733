#pragma once

#include "agent/uPrincipal.h"
#include "platform/HttpCommandServer.h"
#include "support/OuvinteTcp.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <gtest/gtest.h>

// A label job that pauses between its rows (order labels, three to a row, sent to a label printer on a TCP port
// of 127.0.0.1), for the tests of what a person may do meanwhile without holding it. The rows' arrival times are
// counted on Relogio(), which starts with the job.
class EtiquetasPausadas
{
public:
    EtiquetasPausadas(TWqPrincipal &janela, int pausaMs) : m_janela(janela), m_pausaMs(pausaMs)
    {
        m_impressora.aoReceber = [this](const QByteArray &pedaco) {
            static const QByteArray fimLinha = "\rE\r\x02" "f820\r\x02Q\r";
            m_fluxo += pedaco;
            while (m_linhas.size() < m_fluxo.count(fimLinha))
                m_linhas << m_relogio.elapsed();
        };
        janela.Configuracoes.CaminhoLPT = QStringLiteral("TCP:127.0.0.1:%1").arg(m_impressora.Porta());
        janela.PausaLinhaArgoxMs = pausaMs;
    }

    // Posts the job of `linhas` rows and returns once it ended, when Relogio() says.
    qint64 Rodar(int linhas)
    {
        m_esperadas = linhas;
        m_relogio.start();
        THttpRequestInfo pedido;
        pedido.Command = QStringLiteral("POST");
        pedido.Params = {{QStringLiteral("TipoImpressao"), QStringLiteral("OSEtiquetaArgox")},
                         {QStringLiteral("DadosPrincipais"),
                          QStringLiteral(R"([{"Empresa_NomeFantasia":"Oficina Velnori","ColunaNaBobina":"1",)"
                                         R"("QuantidadeEtiquetas":"%1","Id":"4321","Cliente_Nome":"Maria",)"
                                         R"("Cliente_Telefone":"(11) 5555-0000"}])")
                              .arg(3 * linhas)}};
        m_janela.svsCommandGet(pedido);
        return m_relogio.elapsed();
    }

    const QElapsedTimer &Relogio() const { return m_relogio; }

    // Expects every row at the printer, none later than a generous margin after the one before.
    void EsperarRitmo(const std::string &contexto = {})
    {
        EXPECT_TRUE(m_impressora.Esperar(1, 10000));
        ASSERT_EQ(m_linhas.size(), m_esperadas);
        for (int i = 1; i < m_esperadas; ++i)
            EXPECT_LT(m_linhas[i] - m_linhas[i - 1], m_pausaMs + 1500) << "row " << i << contexto;
    }

private:
    TWqPrincipal &m_janela;
    const int m_pausaMs;
    int m_esperadas = 0;
    QByteArray m_fluxo;
    QList<qint64> m_linhas;
    QElapsedTimer m_relogio;
    OuvinteTcp m_impressora;
};
