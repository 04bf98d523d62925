#include "session/binkp/tls_channel.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include "session/transfer_message.h"

namespace binkp {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kAbortCheck(200);

struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using Context = std::unique_ptr<SSL_CTX, ContextFree>;
using Ssl = std::unique_ptr<SSL, SslFree>;

// The newest OpenSSL error, or what the socket said.
std::string LastError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return errno != 0 ? std::strerror(errno) : "the remote closed the connection";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

class TlsChannel : public Channel {
public:
    TlsChannel(UniqueFd socket, Context context, Ssl ssl)
        : socket_(std::move(socket))
        , context_(std::move(context))
        , ssl_(std::move(ssl))
    {
    }

    // close_notify, without waiting for the remote's.
    ~TlsChannel() override { SSL_shutdown(ssl_.get()); }
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    [[nodiscard]] int Fd() const override { return socket_.Get(); }

    [[nodiscard]] Io Read(std::span<std::uint8_t> buffer, std::size_t& count) override
    {
        return Outcome(SSL_read_ex(ssl_.get(), buffer.data(), buffer.size(), &count));
    }

    [[nodiscard]] Io Write(std::span<const std::uint8_t> buffer, std::size_t& count) override
    {
        return Outcome(SSL_write_ex(ssl_.get(), buffer.data(), buffer.size(), &count));
    }

    [[nodiscard]] bool HasBuffered() const override { return SSL_pending(ssl_.get()) > 0; }

private:
    [[nodiscard]] Io Outcome(int result)
    {
        if (result == 1)
            return Io::Moved;
        switch (SSL_get_error(ssl_.get(), result)) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE: return Io::Blocked;
        case SSL_ERROR_ZERO_RETURN: return Io::Closed;
        default: failure_ = LastError(); return Io::Failed;
        }
    }

    UniqueFd socket_;
    Context context_;
    Ssl ssl_;
};

bool IsIpAddress(const std::string& host)
{
    unsigned char address[16];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// The peer's certificate as "AB:CD:..." and as plain hex.
std::pair<std::string, std::string> Fingerprint(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    X509_digest(certificate, EVP_sha256(), digest, &size);
    std::string shown, hex;
    char pair[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", digest[i]);
        shown += (i == 0 ? "" : ":") + std::string(pair);
        hex += pair;
    }
    return {shown, hex};
}

// Whether the certificate may be used: by its pin or by the system's trust and its name.
bool AcceptCertificate(SSL* ssl, const std::string& host, const std::optional<std::string>& pin)
{
    X509* certificate = SSL_get0_peer_certificate(ssl);
    if (certificate == nullptr) {
        TransferMessage("%s sent no certificate, call refused", host.c_str());
        return false;
    }
    const auto [shown, hex] = Fingerprint(certificate);
    if (pin) {
        if (*pin == hex) {
            TransferMessage("TLS (%s) with %s, its certificate the one pinned on the Boss page",
                            SSL_get_version(ssl), host.c_str());
            return true;
        }
        TransferMessage("The certificate of %s (SHA-256 %s) is not the one pinned on the Boss "
                        "page, call refused",
                        host.c_str(), shown.c_str());
        return false;
    }
    const long verified = SSL_get_verify_result(ssl);
    if (verified != X509_V_OK) {
        TransferMessage("The certificate of %s is not trusted (%s), call refused; to accept it, "
                        "pin its SHA-256 fingerprint %s on the Boss page",
                        host.c_str(), X509_verify_cert_error_string(verified), shown.c_str());
        return false;
    }
    TransferMessage("TLS (%s) with %s, certificate SHA-256 %s", SSL_get_version(ssl), host.c_str(),
                    shown.c_str());
    return true;
}

Ssl NewSsl(SSL_CTX* context, int fd, const std::string& host)
{
    Ssl ssl(SSL_new(context));
    if (!ssl || SSL_set_fd(ssl.get(), fd) != 1)
        return nullptr;
    // We check the result ourselves after the handshake, to log the fingerprint either way.
    SSL_set_verify(ssl.get(), SSL_VERIFY_NONE, nullptr);
    X509_VERIFY_PARAM* check = SSL_get0_param(ssl.get());
    if (IsIpAddress(host)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str()) != 1)
            return nullptr;
    } else if (SSL_set1_host(ssl.get(), host.c_str()) != 1 ||
               SSL_set_tlsext_host_name(ssl.get(), host.c_str()) != 1) {
        return nullptr;
    }
    return ssl;
}

Context NewContext()
{
    Context context(SSL_CTX_new(TLS_client_method()));
    if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_default_verify_paths(context.get()) != 1)
        return nullptr;
    // Frames are appended to our output while a write waits; binkp ends its sessions itself.
    SSL_CTX_set_mode(context.get(),
                     SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    return context;
}

} // namespace

std::optional<std::string> ReadCertificatePin(std::string_view pin)
{
    std::string hex;
    for (char c : pin) {
        if (c == ':' || c == ' ')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (hex.size() != 64)
        return std::nullopt;
    return hex;
}

TlsResult StartTls(UniqueFd socket, const std::string& host, std::string_view pinText,
                   Clock::time_point deadline, const std::atomic<bool>& abortFlag,
                   std::unique_ptr<Channel>& channel, std::string& failure)
{
    std::optional<std::string> pin;
    if (!pinText.empty() && !(pin = ReadCertificatePin(pinText))) {
        TransferMessage("The certificate pin on the Boss page is no SHA-256 fingerprint, call "
                        "refused");
        return TlsResult::Refused;
    }
    ERR_clear_error();
    Context context = NewContext();
    Ssl ssl = context ? NewSsl(context.get(), socket.Get(), host) : nullptr;
    if (!ssl) {
        failure = LastError();
        return TlsResult::Failed;
    }
    for (;;) {
        errno = 0;
        const int result = SSL_connect(ssl.get());
        if (result == 1)
            break;
        const int error = SSL_get_error(ssl.get(), result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            failure = "TLS handshake failed: " + LastError();
            return TlsResult::Failed;
        }
        if (abortFlag.load())
            return TlsResult::Aborted;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            failure = "no answer to the TLS handshake";
            return TlsResult::Failed;
        }
        pollfd wait{socket.Get(),
                    static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        ::poll(&wait, 1, static_cast<int>(std::min(left, kAbortCheck).count()));
    }
    if (!AcceptCertificate(ssl.get(), host, pin))
        return TlsResult::Refused;
    channel = std::make_unique<TlsChannel>(std::move(socket), std::move(context), std::move(ssl));
    return TlsResult::Connected;
}

} // namespace binkp
