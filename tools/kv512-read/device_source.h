// kv512-read on a serial device: one printed line per valid frame, until a
// stop signal, until the reader of the output goes away, or until the device
// goes away (with --reconnect: until it comes back, and on).
#pragma once

#include "log_writer.h"
#include "options.h"

namespace kv512 {

// Reads options.Device with the port's line settings and the reader's
// framing; every reading goes to `log` too when it is not null, and the
// reading ends after options.Count readings when that is not 0. Returns the
// exit code: 0 when stopped by Ctrl-C, SIGTERM or SIGHUP, after the count,
// or when the output's reader went away; 1 when the device cannot be opened,
// is lost (without Reconnect) or the output cannot be written (the reason
// printed on standard error).
int RunDevice(const TReadOptions& options, TLogWriter* log);

} // namespace kv512
