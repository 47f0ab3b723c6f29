// Load of real server processes: headless clients (one thread, round robin,
// each with its own socket) play on a one-room level with 256 small entities
// that move every frame, all in view of everyone.
//
// BM_ServerLoad runs one server process through 0, 8, 16 and 32 clients and
// reports, per count N, the server's CPU time per frame run at sv_fps
// (utime + stime of /proc/<pid>/stat; the finer run time of
// /proc/<pid>/schedstat where the kernel keeps it), the marginal cost of a
// client, (CPU(N) - CPU(0)) / (N x frames), the idle cost per frame (no
// movers, no clients; N = 0 has the movers), and the server's resident
// memory at 32 clients. Beside them it gives this machine's floor, what the
// kernel alone costs the server's CPUs, measured with the server stopped: a
// frame's wait, and the datagrams of 32 clients per client-frame (see
// FloorUsPerFrame), sent one call each and batched in sendmmsg calls as the
// server sends them, each with the marginal's ratio to it. BM_SpreadPings16 runs 16
// clients whose packets are held 0, 10, ..., 150 ms inside the test client,
// so their acknowledgements name different frames, and reports the same
// figures for 16. Both also give the hours until the snapshot-entity ring
// index forces the level restart at the measured load.
//
// Built on request only (--target server_load_benchmark), never part of the
// test run; build without sanitizers (see README). CORVANE_BENCH_SECONDS sets
// each measured interval (default 20); CORVANE_BENCH_SERVER names another
// server binary to run (to compare builds side by side);
// CORVANE_BENCH_CALLGRIND makes each interval a callgrind dump of its own.
#include "tests/process/stream_env.h"  // first: the test client pins the entity-number width

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using stream_env::ServerDirs;
using stream_env::ServerProcess;
using stream_env::TestClient;

constexpr int kMovers = 256;
constexpr int kServerFps = 40;
constexpr int kSendMsec = 1000 / kServerFps;  // one user-command message per server frame
constexpr int kWarmupMsec = 3000;

struct CpuTime {
    double statSeconds = 0;   // utime + stime, in clock ticks
    double schedSeconds = 0;  // run time in ns, 0 when the kernel does not keep it
};

CpuTime ReadCpu(pid_t pid) {
    CpuTime t;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // the name in parentheses may hold spaces: fields count from after it
    const size_t close = text.rfind(')');
    if (close != std::string::npos) {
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
        t.statSeconds = (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
    }
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long runNs = 0;
    if (sched >> runNs) t.schedSeconds = (double)runNs / 1e9;
    return t;
}

int BenchSeconds() {
    const char *s = getenv("CORVANE_BENCH_SECONDS");
    const int n = s ? atoi(s) : 0;
    return n > 0 ? n : 20;
}

// The clients' side of the load: every client reads what arrived, and once a
// server frame sends one message with one user command (stepping back and
// forth, so each stays in the room and its player state changes).
class Driver {
public:
    explicit Driver(ServerProcess &server) : server_(server) {}
    std::vector<std::unique_ptr<TestClient>> clients;
    // snapshots seen at a tick, and those of them coded against an earlier one
    long long snapsSeen = 0, deltaSnapsSeen = 0;
    long long messagesSent = 0;  // client messages (one user command each once in the world)
    std::string failure;         // what a client could not read; the driver stops at it

    void Run(int msec) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(msec);
        while (Clock::now() < end && failure.empty()) Tick();
    }

    // Connects one more client and plays until it is in the world.
    bool Join(int port) {
        auto c = std::make_unique<TestClient>();
        if (!c->Connect(port, "bench" + std::to_string(clients.size()))) return false;
        clients.push_back(std::move(c));
        lastSnapshotsRead_.push_back(0);
        const TestClient &joined = *clients.back();
        const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end && failure.empty()) {
            Tick();
            if (stream_env::ActiveSnapshot(joined)) return true;
        }
        return false;
    }

private:
    void Tick() {
        for (size_t i = 0; i < clients.size(); i++) {
            TestClient &c = *clients[i];
            try {
                c.Poll(0);
            } catch (int) {
                // the message library's drop error: what the server sent could not be read
                failure = "client " + std::to_string(i) + ": " + comState.errorMessage;
                comState.errorEntered = 0;
                fprintf(stderr, "%s\n", failure.c_str());
                return;
            }
            if (c.snapshotsRead == lastSnapshotsRead_[i]) continue;
            lastSnapshotsRead_[i] = c.snapshotsRead;
            snapsSeen++;
            if (c.snap.deltaNum) deltaSnapsSeen++;
        }
        const Clock::time_point now = Clock::now();
        if (now >= nextSend_) {
            nextSend_ = now + std::chrono::milliseconds(kSendMsec);
            step_ = -step_;
            for (auto &c : clients) {
                messagesSent++;
                if (c->gotGamestate)
                    c->SendMessage({c->MakeCmd(step_)});
                else
                    c->SendMessage({});
            }
            // keep the server's console pipe drained
            if (++sends_ % 8 == 0) server_.waitForErr("\x01", 1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }

    ServerProcess &server_;
    std::vector<int> lastSnapshotsRead_;
    Clock::time_point nextSend_ = Clock::now();
    int step_ = 1;
    int sends_ = 0;
};

long long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
    return 0;
}

// One server process on the room with the movers.
struct LoadServer {
    ServerDirs dirs;
    std::unique_ptr<ServerProcess> server;
    std::string error;
    LoadServer() {
        stream_env::InstallGame(dirs);
        stream_env::WriteMap(dirs, "room", stream_env::kRoomWithStart);
        server = std::make_unique<ServerProcess>(
            dirs, stream_env::Args({"+set", "sv_maxclients", "32", "+set", "sv_fps", std::to_string(kServerFps),
                                    "+map", "room"}));
        // a server under callgrind (with its cache simulation) takes minutes to load
        const int startMs = getenv("CORVANE_BENCH_CALLGRIND") ? 600000 : 20000;
        if (!server->waitForErr("Server: room\n", startMs)) error = "the server did not start the level";
    }
    bool SpawnMovers(benchmark::State &state) {
        server->writeStdin("gtest movers " + std::to_string(kMovers) + "\n");
        if (server->waitForErr("gtest movers " + std::to_string(kMovers) + "\n")) return true;
        state.SkipWithError("the game module did not spawn the movers");
        return false;
    }
};

// What one measured interval gives.
struct Interval {
    double frames = 0, statUs = 0, schedUs = 0;
    double bytesPerClientS = 0, snapsPerClientS = 0, entitiesInView = 0, deltaShare = 0, cmdsPerClientS = 0;
    double datagramBytes = 0, messageBytes = 0;  // mean sizes of the server's datagrams and the clients'
    double usPerFrame() const { return (schedUs > 0 ? schedUs : statUs) / frames; }
};

// With CORVANE_BENCH_CALLGRIND set (a server run under callgrind), each
// measured interval is dumped on its own, so instruction counts can be read
// per interval.
void CallgrindDump(const ServerProcess &server) {
    if (!getenv("CORVANE_BENCH_CALLGRIND")) return;
    const std::string command = "callgrind_control -d " + std::to_string((int)server.pid()) + " >/dev/null 2>&1";
    if (system(command.c_str()) != 0) fprintf(stderr, "callgrind_control failed\n");
}

// What all the driver's clients have counted so far.
struct ClientTotals {
    long long bytes = 0, packets = 0, snaps = 0, sentBytes = 0, sentPackets = 0;
    size_t entitiesSeen = 0;  // in each client's last snapshot
    explicit ClientTotals(const Driver &driver) {
        for (const auto &c : driver.clients) {
            bytes += c->bytesReceived;
            packets += c->packetsReceived;
            snaps += c->snapshotsRead;
            sentBytes += c->bytesSent;
            sentPackets += c->packetsSent;
            entitiesSeen += c->snap.entities.size();
        }
    }
};

Interval Measure(Driver &driver, ServerProcess &server, int seconds) {
    CallgrindDump(server);
    Interval r;
    driver.snapsSeen = driver.deltaSnapsSeen = 0;
    driver.messagesSent = 0;
    const ClientTotals before(driver);
    const CpuTime cpu0 = ReadCpu(server.pid());
    const Clock::time_point t0 = Clock::now();
    driver.Run(seconds * 1000);
    const CpuTime cpu1 = ReadCpu(server.pid());
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    CallgrindDump(server);
    fprintf(stderr, "interval: %d clients, %.0f frames\n", (int)driver.clients.size(), wall * kServerFps);
    const ClientTotals after(driver);
    const long long bytes = after.bytes - before.bytes, packets = after.packets - before.packets;
    const long long sentBytes = after.sentBytes - before.sentBytes;
    const long long sentPackets = after.sentPackets - before.sentPackets;
    if (packets > 0) r.datagramBytes = (double)bytes / (double)packets;
    if (sentPackets > 0) r.messageBytes = (double)sentBytes / (double)sentPackets;
    const double n = driver.clients.empty() ? 1.0 : (double)driver.clients.size();
    r.frames = wall * kServerFps;
    r.statUs = (cpu1.statSeconds - cpu0.statSeconds) * 1e6;
    r.schedUs = (cpu1.schedSeconds - cpu0.schedSeconds) * 1e6;
    r.bytesPerClientS = (double)bytes / wall / n;
    r.snapsPerClientS = (double)(after.snaps - before.snaps) / wall / n;
    r.entitiesInView = (double)after.entitiesSeen / n;
    r.cmdsPerClientS = (double)driver.messagesSent / wall / n;
    r.deltaShare = driver.snapsSeen ? (double)driver.deltaSnapsSeen / (double)driver.snapsSeen : 0;
    return r;
}

// ---- this machine's floor ----

double ThreadCpuUs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

int LoopbackUdpSocket(sockaddr_in *bound) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    if (s < 0 || bind(s, (sockaddr *)&a, sizeof(a)) != 0 || getsockname(s, (sockaddr *)&a, &length) != 0) {
        if (s >= 0) close(s);
        return -1;
    }
    *bound = a;
    return s;
}

// The kernel's part of a server frame, with nothing of the server in it.
struct FloorLoad {
    int clients = 0;
    int datagramBytes = 1;  // sent to each client at each frame's start
    int messageBytes = 1;   // sent by each client once a frame
    bool batched = false;   // the frame's datagrams in sendmmsg calls of up to 64, as the server sends them
};

// One frame's datagrams to every client in as few sendmmsg calls as the
// server makes (64 a call at most).
void SendBatched(int sock, const std::vector<char> &out, const std::vector<sockaddr_in> &to) {
    constexpr size_t kBatch = 64;
    mmsghdr headers[kBatch];
    iovec vectors[kBatch];
    for (size_t first = 0; first < to.size(); first += kBatch) {
        const size_t count = std::min(kBatch, to.size() - first);
        for (size_t i = 0; i < count; i++) {
            vectors[i].iov_base = const_cast<char *>(out.data());
            vectors[i].iov_len = out.size();
            headers[i] = mmsghdr{};
            headers[i].msg_hdr.msg_name = const_cast<sockaddr_in *>(&to[first + i]);
            headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            headers[i].msg_hdr.msg_iov = &vectors[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        for (size_t sent = 0; sent < count;) {
            const int n = sendmmsg(sock, headers + sent, (unsigned)(count - sent), 0);
            if (n <= 0) break;
            sent += (size_t)n;
        }
    }
}

// CPU time per frame of a thread on the server's CPUs that does what the
// server's frame asks of the kernel: it sleeps in select up to each frame's
// start, reading every datagram that arrives, then sends one datagram to
// each client. A second thread on the bench's CPUs plays the clients as the
// driver does (reads every 500 us, one message each per frame). The server
// is stopped meanwhile, so neither wakes the other's CPU; it catches up the
// stopped time in one long frame afterwards. 0 when it could not be done.
double FloorUsPerFrame(pid_t server, int seconds, const FloorLoad &load) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const bool sameCpus = sched_getaffinity(server, sizeof(cpus), &cpus) == 0;
    sockaddr_in serverAddr{};
    const int serverSock = LoopbackUdpSocket(&serverAddr);
    std::vector<int> clientSocks;
    std::vector<sockaddr_in> clientAddrs(load.clients);
    bool ready = serverSock >= 0;
    for (int i = 0; i < load.clients && ready; i++) {
        clientSocks.push_back(LoopbackUdpSocket(&clientAddrs[i]));
        ready = clientSocks.back() >= 0;
    }
    double cpuUs = 0;
    const int frames = seconds * kServerFps;
    if (ready && kill(server, SIGSTOP) == 0) {
        std::atomic<bool> done{false};
        std::thread clients([&] {
            std::vector<char> out((size_t)load.messageBytes), in(65536);
            Clock::time_point nextSend = Clock::now();
            while (!done.load()) {
                for (int s : clientSocks) {
                    pollfd pfd{s, POLLIN, 0};
                    if (poll(&pfd, 1, 0) <= 0) continue;
                    while (recv(s, in.data(), in.size(), MSG_DONTWAIT) > 0) {
                    }
                }
                if (Clock::now() >= nextSend) {
                    nextSend = Clock::now() + std::chrono::milliseconds(kSendMsec);
                    for (int s : clientSocks)
                        sendto(s, out.data(), out.size(), 0, (sockaddr *)&serverAddr, sizeof(serverAddr));
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        std::thread frameThread([&] {
            if (sameCpus) sched_setaffinity(0, sizeof(cpus), &cpus);  // 0: this thread
            std::vector<char> out((size_t)load.datagramBytes), in(65536);
            const double cpu0 = ThreadCpuUs();
            Clock::time_point frameStart = Clock::now() + std::chrono::milliseconds(kSendMsec);
            for (int f = 0; f < frames; f++) {
                for (Clock::time_point now = Clock::now(); now < frameStart; now = Clock::now()) {
                    const long long left =
                        std::chrono::duration_cast<std::chrono::microseconds>(frameStart - now).count();
                    fd_set readable;
                    FD_ZERO(&readable);
                    FD_SET(serverSock, &readable);
                    timeval tv{(time_t)(left / 1000000), (suseconds_t)(left % 1000000)};
                    if (select(serverSock + 1, &readable, nullptr, nullptr, &tv) <= 0) continue;
                    sockaddr_in from;
                    socklen_t length = sizeof(from);
                    while (recvfrom(serverSock, in.data(), in.size(), 0, (sockaddr *)&from, &length) > 0)
                        length = sizeof(from);
                }
                if (load.batched)
                    SendBatched(serverSock, out, clientAddrs);
                else
                    for (const sockaddr_in &a : clientAddrs)
                        sendto(serverSock, out.data(), out.size(), 0, (const sockaddr *)&a, sizeof(a));
                frameStart += std::chrono::milliseconds(kSendMsec);
            }
            cpuUs = ThreadCpuUs() - cpu0;
        });
        frameThread.join();
        done = true;
        clients.join();
        kill(server, SIGCONT);
    }
    for (int s : clientSocks)
        if (s >= 0) close(s);
    if (serverSock >= 0) close(serverSock);
    return cpuUs / frames;
}

// Joins clients until there are `count`, each holding its packets for the
// delay the function gives it; false (with the error set) when one failed.
bool JoinUpTo(Driver &driver, ServerProcess &server, int count, int (*delayOf)(int), benchmark::State &state) {
    while ((int)driver.clients.size() < count) {
        const int i = (int)driver.clients.size();
        if (!driver.Join(server.port())) {
            state.SkipWithError(("client " + std::to_string(i) + " did not enter the world").c_str());
            return false;
        }
        driver.clients.back()->delayMsec = delayOf(i);
    }
    return true;
}

// (CPU(N) - CPU(0)) / (N x frames), CPU(0) measured in the idle interval.
double MarginalUs(const Interval &idle, const Interval &at, int n) { return (at.usPerFrame() - idle.usPerFrame()) / n; }

// Counters of N clients measured against the idle interval; the ring index
// grows by the entities of every snapshot sent.
void Report(benchmark::State &state, const std::string &suffix, int n, const Interval &idle, const Interval &at) {
    state.counters["us_per_frame_" + suffix] = at.usPerFrame();
    if (n == 0) return;
    state.counters["marginal_us_per_client_frame_" + suffix] = MarginalUs(idle, at, n);
    state.counters["bytes_per_client_s_" + suffix] = at.bytesPerClientS;
    state.counters["snaps_per_client_s_" + suffix] = at.snapsPerClientS;
    state.counters["cmds_per_client_s_" + suffix] = at.cmdsPerClientS;
    state.counters["entities_in_view_" + suffix] = at.entitiesInView;
    state.counters["delta_snap_share_" + suffix] = at.deltaShare;
    const double ringPerSecond = at.snapsPerClientS * at.entitiesInView * n;
    const double ringSize = 32.0 * 8192;
    if (ringPerSecond > 0)
        state.counters["wrap_restart_hours_" + suffix] = ((double)0x7FFFFFFE - ringSize) / ringPerSecond / 3600;
}

int NoDelay(int) { return 0; }
int SpreadDelay(int i) { return i * 150 / 15; }  // 0, 10, ..., 150 ms for 16 clients

void BM_ServerLoad(benchmark::State &state) {
    LoadServer load;
    if (!load.error.empty()) {
        state.SkipWithError(load.error.c_str());
        return;
    }
    ServerProcess &server = *load.server;
    const int seconds = BenchSeconds();
    fprintf(stderr, "server pid %d: measuring 0/8/16/32 clients for %d s each\n", (int)server.pid(), seconds);
    for (auto _ : state) {
        Driver driver(server);
        const Clock::time_point t0 = Clock::now();
        driver.Run(kWarmupMsec);
        // idle: no movers, no clients
        const double idleUs = Measure(driver, server, seconds).usPerFrame();
        state.counters["idle_us_per_frame"] = idleUs;
        const double sleepFloor = FloorUsPerFrame(server.pid(), seconds, FloorLoad{});
        if (sleepFloor > 0) {
            state.counters["sleep_floor_us_per_frame"] = sleepFloor;
            state.counters["idle_over_floor_us_per_frame"] = idleUs - sleepFloor;
        }
        if (!load.SpawnMovers(state)) return;
        driver.Run(kWarmupMsec);
        const Interval idle = Measure(driver, server, seconds);
        Report(state, "0", 0, idle, idle);
        Interval at32;
        for (int n : {8, 16, 32}) {
            if (!JoinUpTo(driver, server, n, NoDelay, state)) return;
            driver.Run(kWarmupMsec);
            at32 = Measure(driver, server, seconds);
            Report(state, std::to_string(n), n, idle, at32);
        }
        state.counters["rss_mb_32"] = (double)ResidentKb(server.pid()) / 1024.0;
        // the kernel's part of the 32-client marginal: the floor of 32
        // clients' datagrams, of the sizes just measured, less a frame's wait
        FloorLoad clients32;
        clients32.clients = 32;
        clients32.datagramBytes = std::max(1, (int)(at32.datagramBytes + 0.5));
        clients32.messageBytes = std::max(1, (int)(at32.messageBytes + 0.5));
        const double wait = FloorUsPerFrame(server.pid(), seconds, FloorLoad{});
        const double with32 = FloorUsPerFrame(server.pid(), seconds, clients32);
        FloorLoad batched32 = clients32;
        batched32.batched = true;
        const double batchedWith32 = FloorUsPerFrame(server.pid(), seconds, batched32);
        const double marginal = MarginalUs(idle, at32, 32);
        if (wait > 0 && with32 > 0) {
            const double kernel = (with32 - wait) / 32;
            state.counters["kernel_floor_us_per_client_frame_32"] = kernel;
            state.counters["marginal_over_floor_32"] = marginal - kernel;
            if (kernel > 0) state.counters["marginal_to_floor_ratio_32"] = marginal / kernel;
            state.counters["datagram_bytes_32"] = at32.datagramBytes;
        }
        // the same floor with the datagrams sent as the server sends them
        if (wait > 0 && batchedWith32 > 0) {
            const double kernel = (batchedWith32 - wait) / 32;
            state.counters["kernel_floor_batched_us_per_client_frame_32"] = kernel;
            if (kernel > 0) state.counters["marginal_to_batched_floor_ratio_32"] = marginal / kernel;
        }
        if (!driver.failure.empty()) {
            state.SkipWithError(driver.failure.c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    if (server.errSoFar().find("overflowed") != std::string::npos) state.SkipWithError("a message overflowed");
}
BENCHMARK(BM_ServerLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_SpreadPings16(benchmark::State &state) {
    LoadServer load;
    if (!load.error.empty()) {
        state.SkipWithError(load.error.c_str());
        return;
    }
    ServerProcess &server = *load.server;
    const int seconds = BenchSeconds();
    for (auto _ : state) {
        if (!load.SpawnMovers(state)) return;
        Driver driver(server);
        const Clock::time_point t0 = Clock::now();
        driver.Run(kWarmupMsec);
        const Interval idle = Measure(driver, server, seconds);
        Report(state, "0", 0, idle, idle);
        if (!JoinUpTo(driver, server, 16, SpreadDelay, state)) return;
        driver.Run(kWarmupMsec);
        Report(state, "16", 16, idle, Measure(driver, server, seconds));
        if (!driver.failure.empty()) {
            state.SkipWithError(driver.failure.c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    if (server.errSoFar().find("overflowed") != std::string::npos) state.SkipWithError("a message overflowed");
}
BENCHMARK(BM_SpreadPings16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
#if CORVANE_BENCH_SANITIZED
    benchmark::AddCustomContext("server_build", "sanitized: figures are not meaningful");
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
