// Gateway simulator: serves the gateway's operations on loopback for the
// tests, the benchmark and the demonstration job.
#include "faults.h"
#include "gateway_server.h"
#include "journal.h"
#include "operations.h"
#include "options.h"
#include "seed.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>

#ifndef GATEWAY_DEFAULT_DATA
#error "GATEWAY_DEFAULT_DATA must name the bundled data file"
#endif

int main(int argc, char** argv) {
    try {
        const gateway::Options options = gateway::parse_options(
            std::vector<std::string>(argv + 1, argv + argc), GATEWAY_DEFAULT_DATA);
        if (options.help) {
            std::cout << gateway::usage;
            return 0;
        }

        // A client that hangs up must not kill the server through SIGPIPE;
        // SIGINT and SIGTERM are taken by sigwait below, so every thread
        // started from here on has them blocked.
        std::signal(SIGPIPE, SIG_IGN);
        sigset_t stop_signals;
        sigemptyset(&stop_signals);
        sigaddset(&stop_signals, SIGINT);
        sigaddset(&stop_signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

        gateway::Operations operations(gateway::load_seed(options.data_file),
                                       gateway::system_clock_now);
        gateway::FaultBook faults;
        gateway::Journal journal(options.journal_dir);
        gateway::GatewayServer server(
            operations, faults, journal,
            {options.certificate, options.private_key, options.tls_min, options.tls_max});
        server.start(options.transport_port, options.account_port);

        std::cout << "transport https://127.0.0.1:" << server.transport_port() << "/\n"
                  << "account http://127.0.0.1:" << server.account_port() << "/\n"
                  << "ready" << std::endl;

        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        server.stop();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "nomvex-gateway: " << e.what() << '\n';
        return 1;
    }
}
