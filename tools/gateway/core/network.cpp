/*
 * Writes IPv4 addresses and peers as text.
 */
#include "tools/gateway/core/network.h"

namespace zorfr::gateway {

std::string AddressText(uint32_t ipv4) {
    return std::to_string(ipv4 >> 24) + "." + std::to_string((ipv4 >> 16) & 0xFF) + "." +
           std::to_string((ipv4 >> 8) & 0xFF) + "." + std::to_string(ipv4 & 0xFF);
}

std::string PeerText(const Peer& peer) {
    return AddressText(peer.ipv4) + ":" + std::to_string(peer.port);
}

}  // namespace zorfr::gateway
