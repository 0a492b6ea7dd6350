// kv512-read: the headless reader. Prints one line per accepted frame,
// read as hexadecimal text from standard input (--hex) or from a serial device,
// appends every reading to a log with --log and publishes it with --mqtt.
// The readings go through one reading session (reading_session.h); this file
// holds the process: the outlets chosen by the options, the signals, the
// words of every report and the exit code.
#include "bounded_line.h"
#include "count_outlet.h"
#include "device_session.h"
#include "hex_source.h"
#include "influx_line.h"
#include "log_outlet.h"
#include "mqtt_outlet.h"
#include "options.h"
#include "output_watch.h"
#include "print_outlet.h"
#include "reading_session.h"
#include "serial_devices.h"
#include "standard_error.h"
#include "standard_input.h"
#include "standard_output.h"
#include "stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace kv512 {
namespace {

constexpr const char* Program = "kv512-read";

// One message for standard error: the program's name and the parts.
template <typename... TParts>
std::string Message(const TParts&... parts)
{
    std::ostringstream text;
    text << Program << ": ";
    (text << ... << parts);
    return text.str();
}

std::string Readings(std::uint64_t count, const char* what)
{
    return std::to_string(count) + (count == 1 ? " reading was " : " readings were ") + what;
}

std::atomic<TDeviceSession*> CurrentDevice{nullptr};

// Async-signal-safe: from the signal handler and from the output watch.
void WakeUp()
{
    if (TDeviceSession* device = CurrentDevice.load())
        device->Interrupt();
}

// The log's reports come from the relay thread or the log's flusher thread.
std::unique_ptr<TLogOutlet> OpenLog(const std::string& path, TStandardError& err)
{
    TLogOpening opening =
        TLogWriter::Open(path, [&err](const TLogEvent& event) { err.Say(Message(DescribeLogEvent(event))); });
    if (!opening.Writer) {
        err.Say(Message("cannot open log ", path, ": ", DescribeLogError(opening.Error)));
        return nullptr;
    }
    return std::make_unique<TLogOutlet>(std::move(opening.Writer));
}

// What the user can do about a refusal, in the words of our options.
std::string MqttHint(TMqttFailure failure)
{
    switch (failure) {
    case TMqttFailure::RefusedCredentials: return " Check --mqtt-user and the password.";
    case TMqttFailure::Tls: return "; trusted CAs are the system's store's, or those of --mqtt-cafile";
    default: return {};
    }
}

// Publishing: a broker that refuses us for good ends the reading as a signal
// would. On failure the reason is said and the exit code returned.
std::optional<int> StartMqtt(const TMqttSettings& settings, std::atomic<bool>& stop, TReadingSession& session,
                             TMqttOutlet*& mqtt, TStandardError& err)
{
    TMqttStart start = StartMqttOutlet(settings, LocalHostName(), [&stop, &err](const TMqttReport& r) {
        err.Say(Message("MQTT: ", r.Text, MqttHint(r.Failure)));
        if (r.Fatal) {
            stop = true;
            WakeUp();
        }
    });
    switch (start.Failure) {
    case TMqttStart::TFailure::None:
        mqtt = static_cast<TMqttOutlet*>(&session.Add(std::move(start.Outlet)));
        return std::nullopt;
    case TMqttStart::TFailure::PasswordTwice:
        err.Say(Message("the password comes either from KV512_MQTT_PASSWORD or from --mqtt-password-file, not both"));
        return 2;
    case TMqttStart::TFailure::PasswordFileUnusable: err.Say(Message(start.Detail)); return 1;
    case TMqttStart::TFailure::CaFileUnreadable:
        err.Say(Message("cannot read the CA file ", settings.CaFile, ": ", start.Detail));
        return 1;
    case TMqttStart::TFailure::LibraryUnavailable:
        err.Say(Message("cannot load the MQTT library (", start.Detail, "); is libmosquitto1 installed?"));
        return 1;
    }
    return 1;
}

// Standard output in the chosen form, then the count, after the log and
// the broker: the log keeps the reading whatever becomes of standard output.
void AddPrintAndCount(TReadingSession& session, std::ostream& out, const TReadOptions& options, std::string source,
                      TPrintFlush flush = TPrintFlush::EachLine)
{
    if (options.Format != TPrintFormat::Nothing)
        session.Add(std::make_unique<TPrintOutlet>(out, options.Format, std::move(source), flush));
    if (options.Count > 0)
        session.Add(std::make_unique<TCountOutlet>(options.Count));
}

// The exit status standard output's state asks for: 0 while open or once
// its reader has gone; 1, said, when a write failed.
int OutputEnd(const TStandardOutput& out, TStandardError& err)
{
    if (out.State() != TStandardOutput::TState::Failed)
        return 0;
    err.Say(Message("cannot write the output: ", out.Error()));
    return 1;
}

int ReadHex(const TReadOptions& options, TReadingSession& session, TStandardError& err)
{
    std::signal(SIGPIPE, SIG_IGN);  // a reader of the output that went away shows as a write error
    TStandardOutput out;
    AddPrintAndCount(session, out.Stream(), options, "stdin", TPrintFlush::WhenDue);
    // Lines printed go out in blocks, and whenever the input has nothing
    // waiting: a live reader of the output sees each reading at once.
    TStandardInput in([&out] { out.Stream().flush(); });
    const THexSourceStats stats =
        ReadHexFrames(in.Stream(), session, [&out, &err](THexLineFault fault, std::size_t line) {
            out.Stream().flush();  // the readings before it first, in order beside it
            switch (fault) {
            case THexLineFault::TooLong:
                err.Say(Message("line ", line, ": longer than ", MaxLineLength, " characters, skipped"));
                break;
            case THexLineFault::Malformed: err.Say(Message("line ", line, ": not seven hexadecimal bytes")); break;
            case THexLineFault::Rejected:
                err.Say(Message("line ", line, ": frame rejected: bytes do not add up to zero"));
                break;
            }
        });
    out.Stream().flush();  // the last lines, so a failed write is known here
    if (!out.Ok())
        return OutputEnd(out, err);
    return stats.AllGood() ? 0 : 3;
}

std::string DescribeFault(TFrameFault fault, std::size_t bytes)
{
    switch (fault) {
    case TFrameFault::Rejected: return Message("frame rejected: wrong check byte");
    case TFrameFault::Cut: return Message("frame cut short after ", bytes, " of ", FrameSize, " bytes");
    case TFrameFault::RunOn:
        return Message(bytes, bytes == 1 ? " byte" : " bytes", " ran on after a frame without a pause, not read");
    }
    return {};
}

// Reads the device until a stop signal, the count, a gone reader of the
// output or the device's loss (with --reconnect: until it comes back).
// Exit code: 0 when stopped, counted or the output's reader went away; 1 when
// the device cannot be opened, is lost (without --reconnect), the output
// cannot be written, or the broker lost readings or refused us for good.
int RunDevice(const TReadOptions& options, TReadingSession& session, TStandardError& err)
{
    std::atomic<bool> stop{false};
    TDeviceSession device(options.Device, session, stop);
    if (const auto failure = device.Open()) {
        err.Say(Message("cannot open ", options.Device, ": ", DescribeOpenFailure(*failure)));
        return 1;
    }
    CurrentDevice = &device;
    TStopSignals signals(stop, WakeUp);
    // Printing never holds up reading: lines wait in a queue of their own.
    // Falling behind is said once per spell, as it happens.
    TStandardOutput out(1, options.StdoutQueue, [&err](std::size_t queueLines) {
        err.Say(Message("standard output does not keep up: readings beyond the ", queueLines,
                        " waiting for it are not printed (they are counted; the log and MQTT get every one)"));
    });
    TOutputWatch watch(1, [&stop] {
        stop = true;
        WakeUp();
    });

    TMqttOutlet* mqtt = nullptr;
    if (options.Output.Mqtt.Wanted()) {
        if (const std::optional<int> failed = StartMqtt(options.Output.Mqtt, stop, session, mqtt, err)) {
            CurrentDevice = nullptr;
            return *failed;
        }
    }
    AddPrintAndCount(session, out.Stream(), options, *EscapeInfluxTag(options.Device));  // checked with the options

    const TDeviceEnd end = device.Run(
        options.Reconnect,
        [&options, &err](TFrameFault fault, std::size_t bytes) {
            if (options.Verbose)
                err.Say(DescribeFault(fault, bytes));
        },
        [&device, &err](TDeviceEvent event) {
            err.Say(Message("device ", event == TDeviceEvent::Back ? "back: " : "lost: ", device.Device(),
                            event == TDeviceEvent::Waiting ? "; waiting for it to come back" : ""));
        });
    CurrentDevice = nullptr;

    // Delivers what still waits for the broker (a few seconds at most) and says goodbye.
    out.Finish();  // what waits for standard output, while it takes lines
    bool publishFailed = false, publishLost = false;
    if (mqtt) {
        const TMqttCounts counts = mqtt->Close();
        publishFailed = mqtt->Failed();
        publishLost = counts.Dropped > 0 || counts.Undelivered > 0;
    }
    if (publishFailed)
        return 1;  // refused credentials or a failed TLS verification, said above
    if (watch.Gone() || out.State() == TStandardOutput::TState::ClosedByReader)
        return publishLost ? 1 : 0;  // the output's reader has gone: end quietly
    if (out.State() == TStandardOutput::TState::Failed)
        return OutputEnd(out, err);
    if (const uint64_t dropped = out.Dropped(); dropped > 0)
        err.Say(Message(Readings(dropped, "not printed"),
                        ": standard output did not keep up (the log and MQTT got every one)"));
    const TFrameCounts& c = device.Counts();
    err.Say(Message(c.Readings, " readings, ", c.Rejected, " frames rejected (wrong check byte), ", c.Cut, " cut short",
                    c.RunOn > 0 ? ", " + std::to_string(c.RunOn) + " run on after a frame without a pause" : ""));
    if (c.Unrelayed > 0)
        err.Say(Message(Readings(c.Unrelayed, "dropped"), ": the log, MQTT and standard output fell more than ",
                        TReadingRelay::DefaultCapacity, " readings behind"));
    // Lost readings (the device, the broker, standard output) were said above.
    return end == TDeviceEnd::Lost || publishLost || out.Dropped() > 0 || c.Unrelayed > 0 ? 1 : 0;
}

}  // namespace
}  // namespace kv512

int main(int argc, char** argv)
{
    using namespace kv512;
    const TParsedOptions parsed = ParseReadOptions(argc, argv, std::cout, std::cerr);
    if (parsed.ExitCode)
        return *parsed.ExitCode;
    const TReadOptions& options = parsed.Options;
    if (options.ListDevices) {
        std::cout << FormatDeviceList(ListSerialDevices(DeviceRootsFromEnvironment())) << std::flush;
        return std::cout ? 0 : 1;
    }

    // Reading a device, no message waits for standard error (a terminal held
    // with Ctrl-S): they queue, and beyond the queue are dropped and counted.
    auto droppedNote = [](std::uint64_t dropped) {
        return Message(dropped, dropped == 1 ? " message was" : " messages were",
                       " not shown: standard error did not keep up");
    };
    TStandardError err(2, options.Hex ? 0 : TStandardError::DefaultQueueBytes, droppedNote);
    TReadingSession session;
    TLogOutlet* log = nullptr;
    if (!options.LogPath.empty()) {
        std::unique_ptr<TLogOutlet> opened = OpenLog(options.LogPath, err);
        if (!opened)
            return 1;
        log = static_cast<TLogOutlet*>(&session.Add(std::move(opened)));
    }

    int status = options.Hex ? ReadHex(options, session, err) : RunDevice(options, session, err);
    if (log) {
        // Synced and closed after the device: every reading taken is in it.
        const TLogCounts counts = log->Close();
        if (status == 0 && (counts.Unwritten > 0 || counts.Unconfirmed > 0))
            status = 1;  // the log misses readings (the count is said above)
    }
    if (const std::uint64_t dropped = err.Dropped(); dropped > 0)
        err.Say(Message(dropped, dropped == 1 ? " message" : " messages",
                        " in all were not shown: standard error did not keep up"));
    err.Finish();  // while standard error takes text, or a few seconds
    return status;
}
