#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace binkp {

// One address and port to connect to.
struct Endpoint {
    sockaddr_storage address{};
    socklen_t size = 0;
    // "127.0.0.1 port 24554", "2001:db8::1 port 24554"
    [[nodiscard]] std::string Text() const;
};

// One host of a binkp SRV record.
struct SrvTarget {
    std::uint16_t priority = 0;
    std::uint16_t weight = 0;
    std::uint16_t port = 0;
    std::string host; // empty: "." (the service is decidedly not offered)
};

// The SRV records of a name server's answer, the most preferred first (lowest priority, then the
// heaviest weight); none when it holds none or cannot be read.
[[nodiscard]] std::vector<SrvTarget> ReadSrvAnswer(const unsigned char* answer, int size);

struct HostLookup {
    std::vector<Endpoint> endpoints; // in the order to try them; empty when the lookup failed
    std::string failure;             // why there are none
    bool fromSrv = false;            // the host's binkp SRV record gave them
};

// Whether host is written as an IPv4 or IPv6 address, not a name.
[[nodiscard]] bool IsNumericAddress(const std::string& host);

// The addresses of host, IPv6 and IPv4 taking turns. A host name with no port written is first
// looked up as the SRV record _binkp._tcp.HOST, whose targets and ports are tried by priority;
// without one, the host's own addresses at the default port. Uses the system resolver and may
// take as long as it does.
[[nodiscard]] HostLookup LookUpHost(const std::string& host, std::optional<std::uint16_t> port);

} // namespace binkp
