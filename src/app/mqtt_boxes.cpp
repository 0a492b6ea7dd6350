#include "mqtt_boxes.h"

#include "application.h"
#include "report_box.h"

#include <QCoreApplication>

#include <cstdio>

namespace kv512 {
namespace {

QString Detail(const TMqttReport& r)
{
    return QString::fromStdString(r.Detail);
}

QString FailureReason(const TMqttReport& r)
{
    switch (r.Failure) {
    case TMqttFailure::RefusedCredentials:
        return QCoreApplication::translate("MqttBoxes", "serwer odrzucił nazwę użytkownika lub hasło");
    case TMqttFailure::RefusedClient:
        return QCoreApplication::translate("MqttBoxes", "serwer odrzucił połączenie (%1)").arg(Detail(r));
    case TMqttFailure::Tls:
        return QCoreApplication::translate("MqttBoxes", "weryfikacja połączenia TLS nie powiodła się (%1)")
            .arg(Detail(r));
    case TMqttFailure::NotTls:
        return QCoreApplication::translate("MqttBoxes", "pod tym adresem serwer nie obsługuje TLS (%1)").arg(Detail(r));
    case TMqttFailure::NoClient: return QCoreApplication::translate("MqttBoxes", "nie można utworzyć klienta MQTT");
    case TMqttFailure::Dns: return QCoreApplication::translate("MqttBoxes", "nie można znaleźć nazwy serwera");
    case TMqttFailure::Unreachable:
        return QCoreApplication::translate("MqttBoxes", "brak połączenia (%1)").arg(Detail(r));
    case TMqttFailure::Protocol: return QCoreApplication::translate("MqttBoxes", "serwer nie odpowiada");
    case TMqttFailure::None: break;
    }
    return {};
}

}  // namespace

QString MqttReportText(const TMqttReport& r, std::size_t queueCapacity)
{
    const QString broker = QString::fromStdString(r.Broker);
    switch (r.Event) {
    case TMqttEvent::Outage:
        return QCoreApplication::translate("MqttBoxes",
                                           "Nie można wysłać odczytów do serwera MQTT %1: %2. Odczyty są nadal "
                                           "wyświetlane i czekają w pamięci (do %3); połączenie jest ponawiane")
            .arg(broker, FailureReason(r))
            .arg(queueCapacity);
    case TMqttEvent::Recovered:
        return QCoreApplication::translate("MqttBoxes",
                                           "Połączenie z serwerem MQTT %1 znów działa; zaległe odczyty zostają wysłane")
            .arg(broker);
    case TMqttEvent::QueueFull:
        return QCoreApplication::translate("MqttBoxes",
                                           "Kolejka odczytów dla serwera MQTT %1 jest pełna (%2): najstarsze odczyty "
                                           "są odrzucane")
            .arg(broker)
            .arg(queueCapacity);
    case TMqttEvent::Fatal:
        return QCoreApplication::translate("MqttBoxes",
                                           "Wysyłanie odczytów do serwera MQTT %1 zostało zakończone: %2. Odczyty są "
                                           "nadal wyświetlane")
            .arg(broker, FailureReason(r));
    case TMqttEvent::Publishing:
    case TMqttEvent::Summary: break;
    }
    return {};
}

QString MqttStartFailedText(const TMqttStart& start, const TMqttSettings& settings)
{
    QString reason;
    switch (start.Failure) {
    case TMqttStart::TFailure::PasswordTwice:
        reason = QCoreApplication::translate(
            "MqttBoxes", "hasło podano jednocześnie w KV512_MQTT_PASSWORD i w --mqtt-password-file");
        break;
    case TMqttStart::TFailure::PasswordFileUnusable: reason = QString::fromStdString(start.Detail); break;
    case TMqttStart::TFailure::CaFileUnreadable:
        reason = QCoreApplication::translate("MqttBoxes", "nie można odczytać pliku CA %1 (%2)")
                     .arg(QString::fromStdString(settings.CaFile), QString::fromStdString(start.Detail));
        break;
    case TMqttStart::TFailure::LibraryUnavailable:
        reason = QCoreApplication::translate("MqttBoxes", "nie można załadować biblioteki MQTT (%1)")
                     .arg(QString::fromStdString(start.Detail));
        break;
    case TMqttStart::TFailure::None: break;
    }
    return QCoreApplication::translate("MqttBoxes",
                                       "Nie można rozpocząć wysyłania odczytów do serwera MQTT: %1. Program działa "
                                       "bez wysyłania")
        .arg(reason);
}

TMonitorMqtt StartMonitorMqtt(const TMqttSettings& settings, QObject* window)
{
    TMonitorMqtt mqtt;
    mqtt.WindowGone = std::make_shared<std::atomic<bool>>(false);
    auto box = std::make_shared<TReportBox>();
    const std::size_t capacity = settings.QueueCapacity;
    // On the publisher's network thread: standard error at once, the box
    // posted to the window's event loop.
    TMqttReportSink report = [window, box, capacity, gone = mqtt.WindowGone](const TMqttReport& r) {
        std::fprintf(stderr, "kv512-monitor: MQTT: %s\n", r.Text.c_str());
        const QString text = MqttReportText(r, capacity);
        if (text.isEmpty() || *gone)
            return;
        const auto icon = r.Event == TMqttEvent::Recovered ? QMessageBox::Information : QMessageBox::Critical;
        ShowInBoxLater(box, window, icon, text);
    };
    TMqttStart start = StartMqttOutlet(settings, LocalHostName(), std::move(report));
    if (!start.Outlet) {
        const QString text = MqttStartFailedText(start, settings);
        std::fprintf(stderr, "kv512-monitor: %s\n", text.toLocal8Bit().constData());
        ShowErrorBox(text);
    }
    mqtt.Outlet = std::move(start.Outlet);
    return mqtt;
}

}  // namespace kv512
