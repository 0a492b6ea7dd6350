// The floor for kv512-stats: the least a program spends on the same job.
// Reads a plain column of frequencies in 1 MiB blocks (std::from_chars),
// holds it once (8 bytes a reading), turns it into phase in place, and makes
// one pass of the overlapping Allan deviation over the phase for every
// octave tau (m = 1, 2, 4, ... <= N / 4) with plain sums, on one thread.
// Prints the deviations (phase in units of tau0: tau0 does not enter), so
// that the work cannot be left out.
//
//   stats_floor FILE
#include "huge_pages.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <sys/stat.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: stats_floor FILE\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<double> x;
    struct stat info {};
    if (fstat(fileno(in), &info) == 0)
        x.reserve(std::size_t(info.st_size / 8));                     // address space only until used
    kv512::AdviseHugePages(x.data(), x.capacity() * sizeof(double));  // as kv512-stats holds its readings
    x.push_back(0);                                                   // the phase's first point
    std::vector<char> buffer(1 << 20);
    std::size_t kept = 0;
    for (;;) {
        const std::size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, in);
        const std::size_t have = kept + got;
        std::size_t at = 0;
        for (;;) {
            const void* nl = std::memchr(buffer.data() + at, '\n', have - at);
            if (!nl)
                break;
            const char* end = static_cast<const char*>(nl);
            double f = 0;
            if (std::from_chars(buffer.data() + at, end, f).ec == std::errc())
                x.push_back(f);
            at = std::size_t(end - buffer.data()) + 1;
        }
        kept = have - at;
        std::memmove(buffer.data(), buffer.data() + at, kept);
        if (got == 0)
            break;
    }
    std::fclose(in);
    const std::size_t n = x.size() - 1;
    if (n < 4)
        return 1;
    double mean = 0;
    for (std::size_t i = 1; i <= n; ++i)
        mean += x[i];
    mean /= double(n);
    double phase = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        phase += (x[i] - mean) / mean;
        x[i] = phase;
    }
    for (std::size_t m = 1; m <= n / 4; m *= 2) {
        double sum = 0;
        const std::size_t terms = n + 1 - 2 * m;
        for (std::size_t i = 0; i < terms; ++i) {
            const double d = x[i + 2 * m] - 2 * x[i + m] + x[i];
            sum += d * d;
        }
        std::printf("%zu %.6e\n", m, std::sqrt(sum / (2.0 * double(m) * double(m) * double(terms))));
    }
    return 0;
}
