#pragma once

#include <string>
#include <vector>

#include "support/LoopbackServer.h"

namespace testsupport {

// A throw-away certificate authority and one server certificate it signed, made fresh
// (P-256 keys, valid from an hour ago for a day) for https tests.
struct TestCertificates {
    std::string authorityPem;  // trust this to trust the server
    TlsIdentity server;

    // Names that parse as IP addresses become IP entries of the certificate, the rest
    // DNS names. Throws std::runtime_error when the crypto library fails.
    static TestCertificates Create(const std::vector<std::string>& serverNames);
};

}  // namespace testsupport
