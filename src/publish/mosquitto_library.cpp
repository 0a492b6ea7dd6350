#include "mosquitto_library.h"

#include <dlfcn.h>
#include <mutex>

namespace kv512 {
namespace {

template <typename TFunction>
bool Take(void* handle, const char* file, const char* name, TFunction& function, std::string& error)
{
    function = reinterpret_cast<TFunction>(dlsym(handle, name));
    if (!function)
        error = std::string("no function ") + name + " in " + file;
    return function != nullptr;
}

bool TakeAll(void* handle, const char* file, TMosquittoLibrary& l, std::string& error)
{
    return Take(handle, file, "mosquitto_lib_init", l.LibInit, error)
        && Take(handle, file, "mosquitto_new", l.New, error)
        && Take(handle, file, "mosquitto_destroy", l.Destroy, error)
        && Take(handle, file, "mosquitto_threaded_set", l.ThreadedSet, error)
        && Take(handle, file, "mosquitto_connect_callback_set", l.ConnectCallbackSet, error)
        && Take(handle, file, "mosquitto_publish_callback_set", l.PublishCallbackSet, error)
        && Take(handle, file, "mosquitto_log_callback_set", l.LogCallbackSet, error)
        && Take(handle, file, "mosquitto_will_set", l.WillSet, error)
        && Take(handle, file, "mosquitto_username_pw_set", l.UsernamePwSet, error)
        && Take(handle, file, "mosquitto_tls_set", l.TlsSet, error)
        && Take(handle, file, "mosquitto_tls_opts_set", l.TlsOptsSet, error)
        && Take(handle, file, "mosquitto_tls_insecure_set", l.TlsInsecureSet, error)
        && Take(handle, file, "mosquitto_int_option", l.IntOption, error)
        && Take(handle, file, "mosquitto_connect", l.Connect, error)
        && Take(handle, file, "mosquitto_disconnect", l.Disconnect, error)
        && Take(handle, file, "mosquitto_loop", l.Loop, error)
        && Take(handle, file, "mosquitto_publish", l.Publish, error)
        && Take(handle, file, "mosquitto_strerror", l.Strerror, error)
        && Take(handle, file, "mosquitto_connack_string", l.ConnackString, error);
}

std::mutex Opening;
TMosquittoLibrary Library;
bool Opened = false;

}  // namespace

bool LoadMosquittoLibrary(const char* file, TMosquittoLibrary& into, std::string& error)
{
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = why ? why : std::string("cannot open ") + file;
        return false;
    }
    if (!TakeAll(handle, file, into, error)) {
        dlclose(handle);
        return false;
    }
    return true;
}

const TMosquittoLibrary* OpenMosquittoLibrary(std::string& error)
{
    std::lock_guard lock(Opening);
    if (!Opened) {
        if (!LoadMosquittoLibrary(MosquittoLibraryFile, Library, error))
            return nullptr;
        Library.LibInit();
        Opened = true;
    }
    return &Library;
}

}  // namespace kv512
