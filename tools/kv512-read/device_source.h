// kv512-read on a serial device: one printed line per valid frame, until a
// stop signal, until the reader of the output goes away, or until the device
// goes away (with Reconnect: until it comes back, and on).
#pragma once

#include <string>

namespace kv512 {

struct TDeviceReadOptions {
    bool Json = false;       // JSON lines instead of the display text
    bool Reconnect = false;  // wait for a lost device to come back and go on
    bool Verbose = false;    // say each rejected or cut frame as it happens
};

// Returns the exit status: 0 when stopped by a signal or when the output's
// reader went away, 1 when the device cannot be opened, is lost (without
// Reconnect), or the output cannot be written.
int RunDevice(const std::string& device, const TDeviceReadOptions& options);

} // namespace kv512
