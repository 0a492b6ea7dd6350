// The reader thread: assembles frames delimited by silence from the open
// device, one byte at a time, and hands every valid one, decoded, to the
// user-interface thread.
//
// Threading rules (the hand-off itself lives in handoff.h):
// - The constructor and destructor run on the user-interface thread.
// - The intake runs on the user-interface thread while the reader waits for
//   it to return, so whatever it writes has a single writer thread.
// - The destructor sets the stop request and waits for the thread's end while
//   serving pending hand-offs and nothing else; it never deadlocks.
#pragma once

#include "protocol.h"

#include <functional>

// Receives each measurement on the user-interface thread.
using MeasurementIntake = std::function<void(const TMeasurement&)>;

class TFreqCom;  // defined by the device link
