// libmosquitto, opened when the first publisher starts instead of at the
// program's start: it brings OpenSSL with it (about 1.8 MB of resident memory
// in the monitor), which a program that never publishes need not carry. The
// functions the publisher calls are taken from it by name; the declarations
// (and so the types) are mosquitto.h's.
//
// Opened once per process and never closed; thread-safe.
#pragma once

#include <mosquitto.h>

#include <string>

namespace kv512 {

struct TMosquittoLibrary {
    decltype(&::mosquitto_lib_init) LibInit;
    decltype(&::mosquitto_new) New;
    decltype(&::mosquitto_destroy) Destroy;
    decltype(&::mosquitto_threaded_set) ThreadedSet;
    decltype(&::mosquitto_connect_callback_set) ConnectCallbackSet;
    decltype(&::mosquitto_publish_callback_set) PublishCallbackSet;
    decltype(&::mosquitto_log_callback_set) LogCallbackSet;
    decltype(&::mosquitto_will_set) WillSet;
    decltype(&::mosquitto_username_pw_set) UsernamePwSet;
    decltype(&::mosquitto_tls_set) TlsSet;
    decltype(&::mosquitto_tls_opts_set) TlsOptsSet;
    decltype(&::mosquitto_tls_insecure_set) TlsInsecureSet;
    decltype(&::mosquitto_int_option) IntOption;
    decltype(&::mosquitto_connect) Connect;
    decltype(&::mosquitto_disconnect) Disconnect;
    decltype(&::mosquitto_loop) Loop;
    decltype(&::mosquitto_publish) Publish;
    decltype(&::mosquitto_strerror) Strerror;
    decltype(&::mosquitto_connack_string) ConnackString;
};

// The file opened: the library's run-time name, as Debian's libmosquitto1
// installs it.
inline constexpr const char* MosquittoLibraryFile = "libmosquitto.so.1";

// The library with mosquitto_lib_init() done, or null with the reason (the
// dynamic loader's words: the file missing, a function missing) in `error`.
// A failure is not remembered: the next call tries again.
const TMosquittoLibrary* OpenMosquittoLibrary(std::string& error);

// Opens `file` and takes the functions into `into` (no mosquitto_lib_init);
// false with the reason when it cannot. The process' library is this on
// MosquittoLibraryFile.
bool LoadMosquittoLibrary(const char* file, TMosquittoLibrary& into, std::string& error);

}  // namespace kv512
