// A pseudo-terminal for the benchmarks: the program plays the counter on
// the master side and opens the device side as COM1.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace kv512 {

struct TBenchPty {
    int Master = -1;
    int Keeper = -1;  // holds the device side open so the master never reads EIO
    char Name[256] = {};

    TBenchPty()
    {
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&Master, &Keeper, Name, &raw, nullptr) != 0) {
            std::perror("openpty");
            std::exit(1);
        }
        setenv("KV512_COM1", Name, 1);
    }
    ~TBenchPty()
    {
        close(Keeper);
        close(Master);
    }
};

} // namespace kv512
