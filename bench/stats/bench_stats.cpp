// kv512-stats on ten million readings: writes a plain column (white
// frequency noise on a slow drift, fixed seed) to a temporary file, runs
// kv512-stats on it with every octave tau of all six deviations, and prints
// the wall time, processor time and peak resident memory of that run.
//
//   bench_stats [READINGS]     (default 10000000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#ifndef KV512_STATS
#error "KV512_STATS is the path of kv512-stats"
#endif

int main(int argc, char** argv)
{
    const long readings = argc > 1 ? std::atol(argv[1]) : 10000000;
    if (readings < 3) {
        std::fprintf(stderr, "usage: bench_stats [READINGS >= 3]\n");
        return 2;
    }
    char path[] = "/tmp/kv512-bench-stats-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        std::perror("bench_stats: temporary file");
        return 1;
    }
    std::FILE* out = fdopen(fd, "w");
    std::mt19937_64 random(1065);
    std::normal_distribution<double> noise(0.0, 1e-9);
    for (long i = 0; i < readings; ++i)
        std::fprintf(out, "%.10f\n", 10.0 * (1 + noise(random) + 1e-15 * double(i)));
    if (std::fclose(out) != 0) {
        std::perror("bench_stats: writing the readings");
        unlink(path);
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout))
            _exit(127);
        execl(KV512_STATS, "kv512-stats", "--json", "--tau0", "1", path, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    unlink(path);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_stats: kv512-stats failed (status %d)\n", status);
        return 1;
    }
    const double megabytes = double(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in kB
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    std::printf("kv512-stats on %ld readings, octave taus: %.2f s, peak resident memory %.0f MB"
                " (goal < 5 s, < 1024 MB)\n",
                readings, seconds, megabytes);
    // On a shared machine the wall time includes waiting for a core.
    std::printf("  processor time %.2f s (user and system), load average %.2f\n", cpu, load);
    return 0;
}
