#include "mqtt_outlet.h"
#include "mosquitto_library.h"

#include "mqtt_password.h"
#include "record_format.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kv512 {

void TMqttOutlet::Take(const TReadingRecord& record)
{
    Publisher->Publish(FormatJsonRecord(record));
}

TMqttStart StartMqttOutlet(const TMqttSettings& s, const std::string& host, TMqttReportSink report)
{
    TMqttOptions options;
    options.Target = *ParseMqttUrl(s.Url, host).Target;  // checked with the options
    options.User = s.User;
    options.CaFile = s.CaFile;
    options.Insecure = s.Insecure;
    options.HaDiscovery = s.HaDiscovery;
    options.QueueCapacity = s.QueueCapacity;

    TMqttStart start;
    std::optional<std::string> fromEnvironment = PasswordFromEnvironment();
    if (!s.User.empty()) {
        if (!s.PasswordFile.empty() && fromEnvironment) {
            WipeSecret(*fromEnvironment);
            start.Failure = TMqttStart::TFailure::PasswordTwice;
            return start;
        }
        if (!s.PasswordFile.empty()) {
            TPasswordRead read = ReadPasswordFile(s.PasswordFile);
            if (!read.Password) {
                start.Failure = TMqttStart::TFailure::PasswordFileUnusable;
                start.Detail = read.Error;
                return start;
            }
            options.Password = std::move(*read.Password);
        } else if (fromEnvironment) {
            options.Password = std::move(*fromEnvironment);
        }
    }
    if (fromEnvironment)
        WipeSecret(*fromEnvironment);

    if (!s.CaFile.empty()) {
        const int fd = ::open(s.CaFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            start.Failure = TMqttStart::TFailure::CaFileUnreadable;
            start.Detail = std::strerror(errno);
            WipeSecret(options.Password);
            return start;
        }
        ::close(fd);
    }
    if (std::string why; !OpenMosquittoLibrary(why)) {
        start.Failure = TMqttStart::TFailure::LibraryUnavailable;
        start.Detail = std::move(why);
        WipeSecret(options.Password);
        return start;
    }
    start.Outlet =
        std::make_unique<TMqttOutlet>(std::make_unique<TMqttPublisher>(std::move(options), std::move(report)));
    return start;
}

}  // namespace kv512
