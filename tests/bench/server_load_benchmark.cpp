// Load of one real server process: N headless clients (one thread, round
// robin, each with its own socket) play on a one-room level with 256 small
// entities that move every frame, all in view of everyone. Reported per
// client count: the server's CPU time (utime + stime of /proc/<pid>/stat
// over the measured interval, and the finer run time of /proc/<pid>/schedstat)
// per frame run at sv_fps and per client and frame, and the bytes each client
// receives per second.
//
// Built on request only (--target server_load_benchmark), never part of the
// test run; build without sanitizers (see README). CORVANE_BENCH_SECONDS sets
// the measured interval (default 20).
#include "tests/process/stream_env.h"  // first: the test client pins the entity-number width

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

    void Run(int msec) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(msec);
        while (Clock::now() < end) Tick();
    }

    // Connects one more client and plays until it is in the world.
    bool Join(int port) {
        auto c = std::make_unique<TestClient>();
        if (!c->Connect(port, "bench" + std::to_string(clients.size()))) return false;
        clients.push_back(std::move(c));
        lastSnapshotsRead_.push_back(0);
        const TestClient &joined = *clients.back();
        const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end) {
            Tick();
            if (stream_env::ActiveSnapshot(joined)) return true;
        }
        return false;
    }

private:
    void Tick() {
        for (size_t i = 0; i < clients.size(); i++) {
            TestClient &c = *clients[i];
            c.Poll(0);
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

void BM_ServerLoad(benchmark::State &state) {
    const int numClients = (int)state.range(0);
    ServerDirs dirs;
    stream_env::InstallGame(dirs);
    stream_env::WriteMap(dirs, "room", stream_env::kRoomWithStart);
    ServerProcess server(dirs, stream_env::Args({"+set", "sv_maxclients", "32", "+set", "sv_fps",
                                                 std::to_string(kServerFps), "+map", "room"}));
    if (!server.waitForErr("Server: room\n")) {
        state.SkipWithError("the server did not start the level");
        return;
    }
    server.writeStdin("gtest movers " + std::to_string(kMovers) + "\n");
    if (!server.waitForErr("gtest movers " + std::to_string(kMovers) + "\n")) {
        state.SkipWithError("the game module did not spawn the movers");
        return;
    }
    Driver driver(server);
    for (int i = 0; i < numClients; i++) {
        if (!driver.Join(server.port())) {
            state.SkipWithError(("client " + std::to_string(i) + " did not enter the world").c_str());
            return;
        }
    }
    driver.Run(kWarmupMsec);

    const int seconds = BenchSeconds();
    // for attaching a profiler to the measured interval
    fprintf(stderr, "server pid %d: measuring %d clients for %d s\n", (int)server.pid(), numClients, seconds);
    for (auto _ : state) {
        driver.snapsSeen = driver.deltaSnapsSeen = 0;
        long long bytes0 = 0, snaps0 = 0;
        for (auto &c : driver.clients) {
            bytes0 += c->bytesReceived;
            snaps0 += c->snapshotsRead;
        }
        const CpuTime cpu0 = ReadCpu(server.pid());
        const Clock::time_point t0 = Clock::now();
        driver.Run(seconds * 1000);
        const CpuTime cpu1 = ReadCpu(server.pid());
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        long long bytes1 = 0, snaps1 = 0;
        size_t seen = 0;
        for (auto &c : driver.clients) {
            bytes1 += c->bytesReceived;
            snaps1 += c->snapshotsRead;
            seen += c->snap.entities.size();
        }
        state.SetIterationTime(wall);

        const double frames = wall * kServerFps;
        const double statUs = (cpu1.statSeconds - cpu0.statSeconds) * 1e6;
        const double schedUs = (cpu1.schedSeconds - cpu0.schedSeconds) * 1e6;
        state.counters["frames"] = frames;
        state.counters["us_per_frame"] = statUs / frames;
        state.counters["us_per_client_frame"] = statUs / frames / numClients;
        if (schedUs > 0) {
            state.counters["sched_us_per_frame"] = schedUs / frames;
            state.counters["sched_us_per_client_frame"] = schedUs / frames / numClients;
        }
        state.counters["cpu_percent"] = statUs / (wall * 1e6) * 100;
        state.counters["bytes_per_client_s"] = (double)(bytes1 - bytes0) / wall / numClients;
        state.counters["snaps_per_client_s"] = (double)(snaps1 - snaps0) / wall / numClients;
        state.counters["entities_in_view"] = (double)seen / numClients;
        state.counters["delta_snap_share"] =
            driver.snapsSeen ? (double)driver.deltaSnapsSeen / (double)driver.snapsSeen : 0;
    }
    if (server.errSoFar().find("overflowed") != std::string::npos) state.SkipWithError("a message overflowed");
}
BENCHMARK(BM_ServerLoad)->Arg(8)->Arg(16)->Arg(32)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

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
