// The server's cost under a flood of connectionless queries: getstatus,
// getchallenge and remote-console requests with a wrong password, in turn,
// at a fixed rate, either all from one address (the per-address flood, which
// its bucket refuses) or each from the next of many addresses of the
// loopback range (the fresh-address flood, every request a new bucket). One
// socket sends them all, each datagram's source address set with
// IP_PKTINFO.
//
// Prints, per flood, the share of one CPU the server used over the interval
// (utime + stime of /proc/<pid>/stat, or the run time of
// /proc/<pid>/schedstat where the kernel keeps it) and the datagrams sent.
//
//   query_flood_benchmark [seconds [rate [addresses]]]   (defaults 10, 20000, 60000)
//
// Built on request only (--target query_flood_benchmark), without sanitizers.
// CORVANE_BENCH_SERVER names another server binary (to compare builds side
// by side); with CORVANE_BENCH_CALLGRIND (a server run under callgrind) each
// flood is dumped on its own so instructions per datagram can be read.
#include "tests/process/stream_env.h"  // first: the test client pins the entity-number width

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds(pid_t pid) {
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long runNs = 0;
    if (sched >> runNs && runNs) return (double)runNs / 1e9;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; i++) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

void CallgrindDump(pid_t pid) {
    if (!getenv("CORVANE_BENCH_CALLGRIND")) return;
    const std::string command = "callgrind_control -d " + std::to_string((int)pid) + " >/dev/null 2>&1";
    if (system(command.c_str()) != 0) fprintf(stderr, "callgrind_control failed\n");
}

// The n-th source address: 127.10.0.1 and on, 250 to a third byte.
in_addr Source(int n) {
    in_addr a;
    a.s_addr = htonl((127u << 24) | (10u << 16) | ((uint32_t)(n / 250) << 8) | (uint32_t)(1 + n % 250));
    return a;
}

class Flooder {
public:
    Flooder() {
        sock_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        if (sock_ >= 0) bind(sock_, (sockaddr *)&any, sizeof(any));
    }
    ~Flooder() {
        if (sock_ >= 0) close(sock_);
    }
    bool ok() const { return sock_ >= 0; }

    // Sends at `rate` a second for `seconds`, cycling through `addresses`
    // sources; the datagrams sent.
    long Run(int port, int seconds, int rate, int addresses) {
        static const char *const queries[] = {"\xff\xff\xff\xffgetstatus", "\xff\xff\xff\xffgetchallenge 0",
                                              "\xff\xff\xff\xffrcon wrong status"};
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons((uint16_t)port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const Clock::time_point start = Clock::now();
        const Clock::time_point end = start + std::chrono::seconds(seconds);
        long sent = 0;
        while (Clock::now() < end) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            for (; sent < (long)(elapsed * rate); sent++) Send(to, queries[sent % 3], Source((int)(sent % addresses)));
            Drain();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return sent;
    }

private:
    void Send(const sockaddr_in &to, const char *text, in_addr from) {
        iovec iov{(void *)text, strlen(text)};
        char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr m{};
        m.msg_name = (void *)&to;
        m.msg_namelen = sizeof(to);
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof(control);
        cmsghdr *c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst = from;
        memcpy(CMSG_DATA(c), &info, sizeof(info));
        sendmsg(sock_, &m, 0);
    }
    void Drain() {
        char buf[2048];
        ssize_t n;
        while ((n = recv(sock_, buf, sizeof(buf) - 1, 0)) > 0) {
            buf[n] = 0;
            if (strstr(buf + 4, "challengeResponse") == buf + 4) challenges++;
        }
    }
    int sock_ = -1;

public:
    long challenges = 0;  // challenge replies read: the getchallenge requests the server answered
};

}  // namespace

int main(int argc, char **argv) {
    const int seconds = argc > 1 ? atoi(argv[1]) : 10;
    const int rate = argc > 2 ? atoi(argv[2]) : 20000;
    const int addresses = argc > 3 ? atoi(argv[3]) : 60000;
    stream_env::ServerDirs dirs;
    stream_env::InstallGame(dirs);
    stream_env::WriteMap(dirs, "room", stream_env::kRoomWithStart);
    stream_env::ServerProcess server(dirs, stream_env::Args({"+set", "dedicated", "1", "+map", "room"}));
    if (!server.waitForErr("Server: room\n", 120000)) {  // also under callgrind
        fprintf(stderr, "the server did not start the level\n");
        return 1;
    }
    Flooder flooder;
    if (!flooder.ok()) return 1;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (const int sources : {1, addresses}) {
        CallgrindDump(server.pid());
        const double cpu0 = CpuSeconds(server.pid());
        const Clock::time_point t0 = Clock::now();
        flooder.challenges = 0;
        const long sent = flooder.Run(server.port(), seconds, rate, sources);
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = CpuSeconds(server.pid()) - cpu0;
        CallgrindDump(server.pid());
        printf("%-13s %6d addresses: %ld datagrams in %.1f s, server CPU %.1f%% (%.2f us a datagram), %ld "
               "challenges answered\n",
               sources == 1 ? "per-address" : "fresh-address", sources, sent, wall, 100.0 * cpu / wall,
               1e6 * cpu / (double)sent, flooder.challenges);
        fflush(stdout);
        server.waitForErr("\x01", 1);  // keep the console pipe drained
        // the buckets of this flood drain before the next
        std::this_thread::sleep_for(std::chrono::seconds(11));
    }
    server.writeStdin("quit\n");
    server.wait();
    return 0;
}
