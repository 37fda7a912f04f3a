// The benchmark's Modbus TCP client, native and minimal so that its own cost stays small beside a server
// under Wine: N connections on threads of their own, each a stream of reads of the 65 input registers of
// one unit, one at a time; it prints the latency of each read's round trip as median and 99th percentile.
// "rounds" mode instead watches the gateway's status block and prints the median of its rounds' times.
//   load_client reads PORT UNIT CLIENTS READS       load_client rounds PORT COUNT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int Connect(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(s);
        return -1;
    }
    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return s;
}

bool ReadAll(int s, uint8_t* data, std::size_t size) {
    for (std::size_t got = 0; got < size;) {
        const ssize_t n = recv(s, data + got, size - got, 0);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// One read of `count` input registers from `start`; the reply's data, empty on an exception or a fault.
std::vector<uint16_t> ReadRegisters(int s, uint16_t transaction, uint8_t unit, uint16_t start, uint16_t count) {
    const uint8_t request[12] = {static_cast<uint8_t>(transaction >> 8), static_cast<uint8_t>(transaction), 0, 0, 0, 6,
                                 unit, 4, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start),
                                 static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    if (send(s, request, sizeof request, 0) != static_cast<ssize_t>(sizeof request)) {
        return {};
    }
    uint8_t header[7];
    if (!ReadAll(s, header, sizeof header)) {
        return {};
    }
    const std::size_t length = static_cast<std::size_t>((header[4] << 8) | header[5]);
    std::vector<uint8_t> pdu(length > 0 ? length - 1 : 0);
    if (!ReadAll(s, pdu.data(), pdu.size()) || pdu.size() < 2 || pdu[0] != 4 || pdu[1] != 2 * count) {
        return {};
    }
    std::vector<uint16_t> words(count);
    for (std::size_t k = 0; k < count; ++k) {
        words[k] = static_cast<uint16_t>((pdu[2 + 2 * k] << 8) | pdu[3 + 2 * k]);
    }
    return words;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

int Reads(int port, int unit, int clients, int reads) {
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::vector<int> errors(static_cast<std::size_t>(clients), 0);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            const int s = Connect(port);
            auto& mine = latencies[static_cast<std::size_t>(c)];
            for (int k = 0; k < reads && s >= 0; ++k) {
                const auto began = Clock::now();
                const bool ok = ReadRegisters(s, static_cast<uint16_t>(k), static_cast<uint8_t>(unit), 0, 65).size() == 65;
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
                errors[static_cast<std::size_t>(c)] += ok ? 0 : 1;
            }
            errors[static_cast<std::size_t>(c)] += s < 0 ? reads : 0;
            if (s >= 0) {
                close(s);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::vector<double> all;
    int failed = 0;
    for (int c = 0; c < clients; ++c) {
        all.insert(all.end(), latencies[static_cast<std::size_t>(c)].begin(), latencies[static_cast<std::size_t>(c)].end());
        failed += errors[static_cast<std::size_t>(c)];
    }
    std::printf("reads %zu errors %d median %.3f p99 %.3f\n", all.size(), failed, Percentile(all, 0.5),
                Percentile(all, 0.99));
    return failed == 0 ? 0 : 1;
}

// The gateway's rounds, each once, as its status block gives them (rounds, then the last round's ms).
int Rounds(int port, int count) {
    const int s = Connect(port);
    std::vector<double> times;
    uint32_t last = 0;
    for (int polls = 0; s >= 0 && static_cast<int>(times.size()) < count && polls < count * 2000; ++polls) {
        const std::vector<uint16_t> w = ReadRegisters(s, static_cast<uint16_t>(polls), 0, 0, 4);
        if (w.size() == 4) {
            const uint32_t rounds = (static_cast<uint32_t>(w[0]) << 16) | w[1];
            if (last != 0 && rounds == last + 1) {
                times.push_back(static_cast<double>((static_cast<uint32_t>(w[2]) << 16) | w[3]));
            }
            last = rounds;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (s >= 0) {
        close(s);
    }
    std::printf("rounds %zu median %.1f p10 %.1f p90 %.1f\n", times.size(), Percentile(times, 0.5),
                Percentile(times, 0.1), Percentile(times, 0.9));
    return static_cast<int>(times.size()) == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "reads" && argc == 6) {
        return Reads(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (mode == "rounds" && argc == 4) {
        return Rounds(std::atoi(argv[2]), std::atoi(argv[3]));
    }
    std::fprintf(stderr, "usage: load_client reads PORT UNIT CLIENTS READS | rounds PORT COUNT\n");
    return 64;
}
