#pragma once

#include <string>

namespace kv512 {

// Reads `device` with the port's line settings and the reader's framing,
// printing one line per valid frame until Ctrl-C or SIGTERM. Returns the
// exit code: 0 when stopped, 1 when the device cannot be opened (the reason
// printed on standard error).
int RunDevice(const std::string& device, bool json);

} // namespace kv512
