#pragma once

#include "LocalHttpServer.h"

#include <QString>

// A certificate authority and a server certificate for 127.0.0.1 / localhost signed by it, made with the
// openssl tool once per test program in a temporary folder. Two independent sets exist, so a test can
// trust one CA and show that a server presenting the other is refused.
struct TestCertificateSet
{
    QString CaFile;            // the CA's certificate (PEM): what a client trusts
    QString CertificateFile;   // the server's certificate (PEM)
    QString KeyFile;           // the server's private key (PEM)

    LocalHttpServer::Tls ServerTls() const { return {CertificateFile, KeyFile}; }
};

// Set 0 and set 1 have different CAs. Set 2 has a CA of its own and a server certificate for another host
// ("elsewhere.invalid"), for showing that the host name is checked. Throws std::runtime_error when openssl fails.
const TestCertificateSet &TestCertificates(int set = 0);
