// The benchmark's yardstick: a bare libmodbus server as libmodbus's own examples write one, built the same
// way as the gateway and linked to the same libmodbus DLL: select() over the listening socket and the
// clients, modbus_receive and modbus_reply from a fixed mapping of 65 input registers, any unit.
//   bare_server PORT
#include <winsock2.h>

#include <modbus.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_server PORT\n");
        return 64;
    }
    modbus_t* context = modbus_new_tcp("127.0.0.1", std::atoi(argv[1]));
    modbus_mapping_t* mapping = modbus_mapping_new(0, 0, 0, 65);
    const int listener = context != nullptr && mapping != nullptr ? modbus_tcp_listen(context, 40) : -1;
    if (listener < 0) {
        std::fprintf(stderr, "bare_server: cannot listen on port %s\n", argv[1]);
        return 1;
    }
    for (int k = 0; k < 65; ++k) {
        mapping->tab_input_registers[k] = static_cast<uint16_t>(k);
    }
    std::fprintf(stderr, "bare_server: listening on 127.0.0.1:%s\n", argv[1]);
    std::vector<int> clients;
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(static_cast<SOCKET>(listener), &readable);
        for (const int c : clients) {
            FD_SET(static_cast<SOCKET>(c), &readable);
        }
        if (select(0, &readable, nullptr, nullptr, nullptr) <= 0) {
            continue;
        }
        if (FD_ISSET(static_cast<SOCKET>(listener), &readable)) {
            int s = listener;
            const int accepted = modbus_tcp_accept(context, &s);
            if (accepted >= 0) {
                clients.push_back(accepted);
            }
        }
        for (auto it = clients.begin(); it != clients.end();) {
            if (!FD_ISSET(static_cast<SOCKET>(*it), &readable)) {
                ++it;
                continue;
            }
            modbus_set_socket(context, *it);
            const int length = modbus_receive(context, query);
            if (length > 0) {
                modbus_reply(context, query, length, mapping);
                ++it;
            } else if (length == -1) {
                closesocket(static_cast<SOCKET>(*it));
                it = clients.erase(it);
            } else {
                ++it;
            }
        }
    }
}
