#!/usr/bin/env python3
"""Writes the embedded NF-e / NFC-e service table (resources/PdvNFeServicos.ini) from the reference data.

    python3 scripts/tabela-servicos.py [DATA_FOLDER]

DATA_FOLDER holds nfce-addresses.tsv, nfe-webservices.tsv and nfe-authorities.tsv (default: the shared data
folder beside the checkout). The output is committed, so a build needs neither this script nor the data; run it
again when the data is refreshed. The table is plain ASCII with CR LF line ends.
"""
import csv
import os
import sys

STATES = ["AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA", "PB", "PE", "PI",
          "PR", "RJ", "RN", "RO", "RS", "RR", "SC", "SE", "SP", "TO"]
NFE_AUTHORITIES = ["SVAN", "SVRS", "SVC-AN", "SVC-RS", "AN"]
NFCE_AUTHORITIES = ["SVRS", "SVAN"]
ENVIRONMENTS = ["P", "H"]

# The data's service names that the table knows under another name (the names the component looks up).
SERVICE_NAMES = {"CscNFCe": "AdministrarCSCNFCe", "RecepcaoEPEC": "EventoEPEC",
                 "NfeDistribuicaoDFe": "NFeDistribuicaoDFe"}

# NFC-e keys beyond the usual "URL-QRCode", "URL-ConsultaNFCe" and "URL-ConsultaNFCe_2.00", by state.
QR_V1 = {"BA", "PR", "SP"}
CONSULTA_V1 = {"BA", "PR", "SP", "GO"}
QR_V2 = {"PI", "PR", "TO"}
NO_CONSULTA_V2 = {"SP"}
ONLY_V2 = {"MG"}  # only the version-2 QR-code and consultation keys
# PR still serves version-1 QR codes from its former address.
PR_QR_V1 = "http://www.dfeportal.fazenda.pr.gov.br/dfe-portal/rest/servico/consultaNFCe"

# Web-service names of layout 4.00 with the version of their key, their WSDL namespace and SOAP action.
PORTAL = "http://www.portalfiscal.inf.br/nfe/wsdl/"
WSDL_SOAP = [
    ("NfeStatusServico_4.00", "NFeStatusServico4", "nfeStatusServicoNF"),
    ("NfeAutorizacao_4.00", "NFeAutorizacao4", "nfeAutorizacaoLote"),
    ("NfeRetAutorizacao_4.00", "NFeRetAutorizacao4", "nfeRetAutorizacaoLote"),
    ("NfeConsultaProtocolo_4.00", "NFeConsultaProtocolo4", "nfeConsultaNF"),
    ("NfeInutilizacao_4.00", "NFeInutilizacao4", "nfeInutilizacaoNF"),
    ("RecepcaoEvento_1.00", "NFeRecepcaoEvento4", "nfeRecepcaoEvento"),
    ("NfeConsultaCadastro_2.00", "CadConsultaCadastro4", "consultaCadastro"),
    ("NFeDistribuicaoDFe_1.01", "NFeDistribuicaoDFe", "nfeDistDFeInteresse"),
]


def read_tsv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source = os.path.dirname(here)
    data = sys.argv[1] if len(sys.argv) > 1 else next(
        (d for d in (os.path.join(source, "..", "shared", "data"), os.path.join(source, "..", "..", "shared", "data"))
         if os.path.isdir(d)), None)
    if not data:
        sys.exit("reference data folder not found; pass it as the argument")

    nfce = {(r["UF"], r["environment"]): r for r in read_tsv(os.path.join(data, "nfce-addresses.tsv"))}
    authority = {(r["model"], r["state"], r["environment"]): r["authority"]
                 for r in read_tsv(os.path.join(data, "nfe-authorities.tsv"))}
    services = {}  # (model, authority, environment) -> [(key, address)] in the data's order
    for r in read_tsv(os.path.join(data, "nfe-webservices.tsv")):
        if r["layout"] != "4.00":
            continue  # the 3.10 rows are historical
        name = SERVICE_NAMES.get(r["service"], r["service"])
        services.setdefault((r["model"], r["authority"], r["environment"]), []).append(
            (name + "_" + r["version"], r["address"]))

    out = []

    def section(name, entries):
        out.append("[" + name + "]")
        out.extend(k + "=" + v for k, v in entries)
        out.append("")

    out += [";;;;;;;;;;;;;; ENDERECOS DA NFe ;;;;;;;;;;;;;;;;",
            "; Written by scripts/tabela-servicos.py from the reference data; edit the data, not this file.",
            "; Section: <NFe|NFCe>_<state or authority>_<P|H>. A key is a service name with the version of its",
            "; layout (\"NfeAutorizacao_4.00\") or alone; \"Usar\" names the section in which to go on looking for a",
            "; key this one lacks: a state whose documents a shared authority authorizes goes to that authority,",
            "; a state or authority with services of its own to the national environment (AN) for the national",
            "; services. \"SoapAction\" names the section of SOAP action addresses of a section's services.",
            ""]
    for state in STATES:
        for env in ENVIRONMENTS:
            who = authority.get(("NFe", state, env), state)
            entries = list(services.get(("NFe", state, env), [])) if who == state else []
            if state == "BA":
                entries.append(("SoapAction", "SOAP_V4_BA"))
            entries.append(("Usar", "NFe_" + (who if who != state else "AN") + "_" + env))
            section("NFe_" + state + "_" + env, entries)
    for who in NFE_AUTHORITIES:
        for env in ENVIRONMENTS:
            entries = list(services.get(("NFe", who, env), []))
            if who != "AN":
                entries.append(("Usar", "NFe_AN_" + env))
            section("NFe_" + who + "_" + env, entries)

    out += [";;;;;;;;;;;;;; ENDERECOS DA NFCe ;;;;;;;;;;;;;;;;",
            "; URL-QRCode is the base address of the QR-code text, URL-ConsultaNFCe the consultation address",
            "; printed on the receipt; a key with a version suffix (\"_1.00\", \"_2.00\") serves that QR-code version.",
            ""]
    for state in STATES:
        for env in ENVIRONMENTS:
            row = nfce[(state, env)]
            qr = row["URL-QRCode"] or row["URL-ConsultaNFCe"]
            consulta = row["URL-ConsultaNFCe"]
            if state in ONLY_V2:
                entries = [("URL-QRCode_2.00", qr), ("URL-ConsultaNFCe_2.00", consulta)]
            else:
                entries = [("URL-QRCode", qr)]
                if state in QR_V1:
                    entries.append(("URL-QRCode_1.00", PR_QR_V1 if state == "PR" else qr))
                if state in QR_V2:
                    entries.append(("URL-QRCode_2.00", qr))
                entries.append(("URL-ConsultaNFCe", consulta))
                if state in CONSULTA_V1:
                    entries.append(("URL-ConsultaNFCe_1.00", consulta))
                if state not in NO_CONSULTA_V2:
                    entries.append(("URL-ConsultaNFCe_2.00", consulta))
            who = authority.get(("NFCe", state, env), state)
            if who == state:
                entries += services.get(("NFCe", state, env), [])
            else:
                entries.append(("Usar", "NFCe_" + who + "_" + env))
            section("NFCe_" + state + "_" + env, entries)
    for who in NFCE_AUTHORITIES:
        for env in ENVIRONMENTS:
            section("NFCe_" + who + "_" + env, services.get(("NFCe", who, env), []))

    out += ["; WSDL namespaces and SOAP actions of the layout 4.00 services; SP and BA serve the national forms.", ""]
    for name in ("WSDL_V4", "SOAP_V4", "WSDL_V4_SP", "SOAP_V4_SP", "SOAP_V4_BA"):
        soap = name.startswith("SOAP")
        section(name, [(key, PORTAL + ns + ("/" + action if soap else "")) for key, ns, action in WSDL_SOAP])

    text = "\r\n".join(out).rstrip("\r\n") + "\r\n"
    text.encode("ascii")  # the table is plain ASCII
    with open(os.path.join(source, "resources", "PdvNFeServicos.ini"), "w", newline="", encoding="ascii") as f:
        f.write(text)


if __name__ == "__main__":
    main()
