#include "session/binkp/host_lookup.h"

#include <algorithm>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include "session/binkp/tcp_link.h"

namespace binkp {

namespace {

struct ResolverState {
    ResolverState() { ready = ::res_ninit(&state) == 0; }
    ~ResolverState() { ::res_nclose(&state); }
    ResolverState(const ResolverState&) = delete;
    ResolverState& operator=(const ResolverState&) = delete;
    struct __res_state state {};
    bool ready = false;
};

std::optional<SrvTarget> ReadSrvRecord(const ns_msg& message, const ns_rr& record)
{
    constexpr int kFixedPart = 6; // priority, weight, port
    if (ns_rr_type(record) != ns_t_srv || ns_rr_rdlen(record) <= kFixedPart)
        return std::nullopt;
    const unsigned char* data = ns_rr_rdata(record);
    SrvTarget target;
    target.priority = static_cast<std::uint16_t>(ns_get16(data));
    target.weight = static_cast<std::uint16_t>(ns_get16(data + 2));
    target.port = static_cast<std::uint16_t>(ns_get16(data + 4));
    char host[NS_MAXDNAME];
    if (::dn_expand(ns_msg_base(message), ns_msg_end(message), data + kFixedPart, host,
                    sizeof host) < 0)
        return std::nullopt;
    target.host = host;
    return target;
}

// The SRV records of _binkp._tcp.host; empty when there are none.
std::vector<SrvTarget> LookUpSrv(const std::string& host)
{
    ResolverState resolver;
    if (!resolver.ready)
        return {};
    std::vector<unsigned char> answer(NS_MAXMSG);
    const std::string name = "_binkp._tcp." + host;
    int size = ::res_nquery(&resolver.state, name.c_str(), ns_c_in, ns_t_srv, answer.data(),
                            static_cast<int>(answer.size()));
    return size < 0 ? std::vector<SrvTarget>{} : ReadSrvAnswer(answer.data(), size);
}

// RFC 8305: the families take turns, IPv6 first, each keeping the resolver's order.
std::vector<Endpoint> InterleaveFamilies(const std::vector<Endpoint>& endpoints)
{
    std::vector<Endpoint> six;
    std::vector<Endpoint> four;
    for (const Endpoint& endpoint : endpoints)
        (endpoint.address.ss_family == AF_INET6 ? six : four).push_back(endpoint);
    std::vector<Endpoint> order;
    for (std::size_t i = 0; i < std::max(six.size(), four.size()); ++i) {
        if (i < six.size())
            order.push_back(six[i]);
        if (i < four.size())
            order.push_back(four[i]);
    }
    return order;
}

struct AddressListFree {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

// The A and AAAA addresses of host; failure set when there are none.
std::vector<Endpoint> LookUpAddresses(const std::string& host, std::uint16_t port,
                                      std::string& failure)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    int error = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    std::unique_ptr<addrinfo, AddressListFree> owner(list);
    if (error != 0) {
        failure = ::gai_strerror(error);
        return {};
    }
    std::vector<Endpoint> endpoints;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        Endpoint endpoint;
        std::memcpy(&endpoint.address, entry->ai_addr, entry->ai_addrlen);
        endpoint.size = entry->ai_addrlen;
        endpoints.push_back(endpoint);
    }
    return InterleaveFamilies(endpoints);
}

} // namespace

std::vector<SrvTarget> ReadSrvAnswer(const unsigned char* answer, int size)
{
    ns_msg message;
    if (::ns_initparse(answer, size, &message) != 0)
        return {};
    std::vector<SrvTarget> targets;
    for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
        ns_rr record;
        if (::ns_parserr(&message, ns_s_an, i, &record) != 0)
            continue;
        if (std::optional<SrvTarget> target = ReadSrvRecord(message, record))
            targets.push_back(*target);
    }
    std::stable_sort(targets.begin(), targets.end(), [](const SrvTarget& a, const SrvTarget& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.weight > b.weight;
    });
    return targets;
}

bool IsNumericAddress(const std::string& host)
{
    unsigned char bytes[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

std::string Endpoint::Text() const
{
    char text[INET6_ADDRSTRLEN] = "?";
    std::uint16_t port = 0;
    if (address.ss_family == AF_INET6) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &six.sin6_addr, text, sizeof text);
        port = ntohs(six.sin6_port);
    } else if (address.ss_family == AF_INET) {
        const auto& four = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &four.sin_addr, text, sizeof text);
        port = ntohs(four.sin_port);
    }
    return std::string(text) + " port " + std::to_string(port);
}

HostLookup LookUpHost(const std::string& host, std::optional<std::uint16_t> port)
{
    HostLookup lookup;
    if (!port && !IsNumericAddress(host)) {
        for (const SrvTarget& target : LookUpSrv(host)) {
            lookup.fromSrv = true;
            if (target.host.empty())
                continue;
            std::string failure;
            for (const Endpoint& endpoint : LookUpAddresses(target.host, target.port, failure))
                lookup.endpoints.push_back(endpoint);
        }
        if (lookup.fromSrv) {
            if (lookup.endpoints.empty())
                lookup.failure = "its binkp SRV record names no host with an address";
            return lookup;
        }
    }
    lookup.endpoints = LookUpAddresses(host, port.value_or(kDefaultPort), lookup.failure);
    return lookup;
}

} // namespace binkp
