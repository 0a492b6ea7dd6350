// The port connection: opens and closes the counter's serial device, starts
// and stops the reader around it, and sends the two command bytes.
//
// Threading: every function here runs on the user-interface thread (the
// thread that runs the Qt event loop). The reader thread reads the same
// device concurrently; SendCommand may be called while a read is in progress.
// A QCoreApplication must exist: the reader's hand-offs and the kept command
// bytes are served by socket notifiers on that thread's event loop.
#pragma once

#include "freqcom.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kv512 {

inline constexpr const char* OpenFailedText = "Nie można otworzyć wybranego portu komunikacyjnego";
inline constexpr const char* OpenFailedTitle = "Błąd portu szeregowego";

class TCommandWriter;

// The connection's state. The main window owns one.
struct TPortState {
    int PortHandle = -1;                     // the open device, or -1 for none
    std::string PortName = "COM1";           // used by the next OpenPort: "COM1".."COM4"
    std::unique_ptr<TFreqCom> ReaderThread;  // the running reader, or none
    std::unique_ptr<TCommandWriter> Writer;  // command bytes the device has not taken yet

    TPortState();
    ~TPortState();  // closes the port if it is still open
    TPortState(const TPortState&) = delete;
    TPortState& operator=(const TPortState&) = delete;
};

// The device for a menu name: $KV512_COM1 (.. $KV512_COM4) when set and not
// empty, else /dev/ttyS0 (.. /dev/ttyS3). Other names map to themselves.
std::string DevicePathFor(const std::string& portName);

// Shows the open failure to the user (the window turns it into its message box).
using OpenFailureReport = std::function<void(const std::string& text, const std::string& title)>;

// Opens the device for PortName for exclusive use, sets the line (raw, 300
// baud, 8N2, DTR off, RTS on) and starts the reader, which hands every valid
// frame to `intake` on the user-interface thread. On failure calls `report`
// with OpenFailedText and OpenFailedTitle, leaves the state closed and
// returns false. Call only while closed.
bool OpenPort(TPortState& port, MeasurementIntake intake, const OpenFailureReport& report);

// Stops the reader (serving its pending hand-offs while waiting) and closes
// the device. Does nothing when closed.
void ClosePort(TPortState& port);

// Hands one byte to the device without waiting for its transmission. Bytes
// the kernel cannot take at once are kept, in order, and handed over as soon
// as it can, by a write notifier on the user-interface thread (command_writer.h).
// Sends nothing when closed; bytes still kept at closing are dropped.
void SendCommand(TPortState& port, uint8_t command);

} // namespace kv512
