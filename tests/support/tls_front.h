#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

// stunnel (Debian's stunnel4) on a free loopback port, speaking TLS and passing the bytes to a
// plain server on targetPort; its certificate, for the name localhost, is made for the test with
// openssl. A black box, everything under root.
class TlsFront {
public:
    static constexpr const char* kProgram = "/usr/bin/stunnel4";

    TlsFront(std::string root, std::uint16_t targetPort);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;
    static bool IsInstalled();

    // Makes the certificate, starts stunnel and waits until it listens; false when it did not.
    bool Start();
    std::uint16_t Port() const { return port_; }
    // "binkps:127.0.0.1:PORT"
    std::string Number() const;
    std::string CertificatePath() const { return root_ + "/cert.pem"; }
    // As openssl shows it: "AB:CD:...".
    std::string Fingerprint() const { return fingerprint_; }
    std::string Log() const;

private:
    void Stop();

    std::string root_;
    std::uint16_t targetPort_;
    std::uint16_t port_ = 0;
    std::string fingerprint_;
    pid_t pid_ = 0;
};
