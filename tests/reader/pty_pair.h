// A pseudo-terminal standing in for the counter's serial line: the test
// plays the counter on the master side, the port opens the device side.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kv512 {

class TPtyPair {
public:
    TPtyPair()
    {
        termios raw{};
        cfmakeraw(&raw);
        char name[256] = {};
        if (openpty(&Master, &Keeper, name, &raw, nullptr) == 0) {
            DevicePath = name;
            fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~TPtyPair() { CloseAll(); }
    TPtyPair(const TPtyPair&) = delete;
    TPtyPair& operator=(const TPtyPair&) = delete;

    bool Ok() const { return Master >= 0; }

    // The counter vanishes: nothing holds the line any more.
    void CloseAll()
    {
        if (Master >= 0)
            close(Master);
        if (Keeper >= 0)
            close(Keeper);
        Master = Keeper = -1;
    }

    void Write(const std::vector<uint8_t>& bytes) const
    {
        [[maybe_unused]] ssize_t n = write(Master, bytes.data(), bytes.size());
    }

    // Bytes that reach the counter within `limit` (stops early once `want` came).
    std::vector<uint8_t> Read(std::size_t want, std::chrono::milliseconds limit) const
    {
        std::vector<uint8_t> got;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (got.size() < want) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{Master, POLLIN, 0};
            if (poll(&p, 1, left.count() > 0 ? int(left.count()) : 0) > 0) {
                uint8_t buffer[4096];
                const ssize_t n = read(Master, buffer, std::min(sizeof buffer, want - got.size()));
                if (n > 0)
                    got.insert(got.end(), buffer, buffer + n);
            }
            if (left.count() <= 0)
                break;
        }
        return got;
    }

    int Master = -1;
    int Keeper = -1;  // the device side held open by the test, so the master never reads EIO
    std::string DevicePath;
};

} // namespace kv512
