// Process start of vexa_player to its first frame on screen, and its resident
// memory once idle after that.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kFirstFrameLimit{ 30 };
constexpr std::chrono::seconds kIdleTime{ 2 };

// Owns one run of the player: the constructor forks it, the pipe carries its standard error back
// for waitForFirstFrame, and the destructor ends it and deletes its home folder.
class PlayerProcess
{
public:
    PlayerProcess()
    {
        int channel[2];
        // mkdtemp replaces the X's in m_home in place. On failure here m_pid and m_output stay -1,
        // so started() is false.
        if (!mkdtemp(m_home) || pipe(channel) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(channel[1], STDERR_FILENO);
            close(channel[0]);
            close(channel[1]);
            setenv("VEXA_PLAYER_REPORT_FIRST_FRAME", "1", 1);
            // A first run each time, in a home of its own and without a
            // session bus, so that no secret service prompts.
            setenv("HOME", m_home, 1);
            unsetenv("XDG_CONFIG_HOME");
            unsetenv("XDG_DATA_HOME");
            unsetenv("XDG_CACHE_HOME");
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vexa-bench-bus", 1);
            execl(VEXA_PLAYER_PROGRAM, VEXA_PLAYER_PROGRAM, static_cast<char *>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and stream buffers
            // copied from the benchmark process.
            _exit(127);
        }
        // The child must hold the only write end, or read would not report end of file when the
        // player ends and the wait would run to its deadline.
        close(channel[1]);
        m_output = channel[0];
    }

    ~PlayerProcess()
    {
        // The guard matters after a failed fork: kill with -1 would signal every process this user
        // may signal.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            close(m_output);
        // With an error code, remove_all reports a failure there instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

    // True once the player reports its first frame; false when it ends or the
    // limit passes first.
    bool waitForFirstFrame(Clock::time_point deadline)
    {
        std::string seen;
        while (Clock::now() < deadline) {
            pollfd ready{ m_output, POLLIN, 0 };
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The cast truncates, so 0.4 ms left becomes 0; adding 1 makes poll sleep instead of
            // spinning. A timeout or an interrupted call goes back to the deadline check.
            if (poll(&ready, 1, static_cast<int>(left.count()) + 1) <= 0)
                continue;
            char buffer[4096];
            const ssize_t count = read(m_output, buffer, sizeof buffer);
            if (count <= 0)
                return false;
            // Kept across reads, since the line may arrive split over two of them.
            seen.append(buffer, static_cast<std::size_t>(count));
            if (seen.find("vexa_player: first frame\n") != std::string::npos)
                return true;
        }
        return false;
    }

    std::optional<double> residentMebibytes() const
    {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string key;
        while (status >> key) {
            if (key == "VmRSS:") {
                double kibibytes = 0;
                status >> kibibytes;
                return kibibytes / 1024.0;
            }
            // Drops the rest of the line so that the next word read is again a field name.
            status.ignore(1 << 16, '\n');
        }
        return std::nullopt;
    }

    bool started() const { return m_pid > 0 && m_output >= 0; }

private:
    char m_home[32] = "/tmp/vexa-startup-bench-XXXXXX";
    pid_t m_pid = -1;
    int m_output = -1;
};

void startToFirstFrame(benchmark::State &state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display: run under xvfb-run -a");
        return;
    }
    double residentTotal = 0;
    for (auto _ : state) {
        // Taken before the constructor, so the fork and exec count as start-up.
        const Clock::time_point start = Clock::now();
        PlayerProcess player;
        if (!player.started() || !player.waitForFirstFrame(start + kFirstFrameLimit)) {
            state.SkipWithError("the player showed no frame");
            return;
        }
        // Set before the idle sleep, which therefore stays out of the reported time.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        std::this_thread::sleep_for(kIdleTime);
        residentTotal += player.residentMebibytes().value_or(0);
    }
    // kAvgIterations divides the sum by the iterations: 1000 MiB over 5 runs shows as 200.
    state.counters["idle_rss_MiB"]
        = benchmark::Counter(residentTotal, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(startToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
