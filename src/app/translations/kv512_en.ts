<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pl">
<context>
    <name>AboutBox</name>
    <message>
        <source>Program monitora częstościomierza KV512</source>
        <translation>KV512 frequency counter monitor</translation>
    </message>
    <message>
        <source>wersja:       1.0</source>
        <translation>version:      1.0</translation>
    </message>
    <message>
        <source>Autor:        zespół kv512-monitor</source>
        <translation>Author:       the kv512-monitor team</translation>
    </message>
    <message>
        <source>email:         zob. zgłoszenia niżej</source>
        <translation>email:        see the bug tracker below</translation>
    </message>
    <message>
        <source>Projekt kv512-monitor</source>
        <translation>The kv512-monitor project</translation>
    </message>
    <message>
        <source>Licencja: GPL-3.0-or-later</source>
        <translation>Licence: GPL-3.0-or-later</translation>
    </message>
    <message>
        <source>bez żadnej gwarancji</source>
        <translation>with no warranty whatsoever</translation>
    </message>
    <message>
        <source>tel. brak; błędy zgłaszaj na stronie:</source>
        <translation>tel. none; report bugs at:</translation>
    </message>
    <message>
        <source>github.com/kv512/kv512-monitor/issues</source>
        <translation>github.com/kv512/kv512-monitor/issues</translation>
    </message>
    <message>
        <source>www: github.com/kv512/kv512-monitor</source>
        <translation>www: github.com/kv512/kv512-monitor</translation>
    </message>
    <message>
        <source>O programie</source>
        <translation>About</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Application</name>
    <message>
        <source>Nieznany błąd</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>DevicesDialog</name>
    <message>
        <source>Urządzenia szeregowe</source>
        <translation>Serial devices</translation>
    </message>
    <message>
        <source>Urządzenia szeregowe obecne w systemie:</source>
        <translation>Serial devices present on this computer:</translation>
    </message>
    <message>
        <source>Urządzenie</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Producent</source>
        <translation>Maker</translation>
    </message>
    <message>
        <source>Produkt</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>Nr seryjny</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Stan</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Stała nazwa (by-id)</source>
        <translation>Stable name (by-id)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Odśwież</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>zajęte</source>
        <translation>in use</translation>
    </message>
    <message>
        <source>wolne</source>
        <translation>free</translation>
    </message>
    <message>
        <source>domyślne: %1</source>
        <translation>default: %1</translation>
    </message>
    <message>
        <source>%1 (nieobecne)</source>
        <translation>%1 (not present)</translation>
    </message>
</context>
<context>
    <name>MainForm</name>
    <message>
        <source>&amp;Otwórz port</source>
        <translation>&amp;Open port</translation>
    </message>
    <message>
        <source>&amp;Zamknij port</source>
        <translation>&amp;Close port</translation>
    </message>
    <message>
        <source>Częstościomierz KV512</source>
        <translation>KV512 Frequency Counter</translation>
    </message>
    <message>
        <source>PRESCALER</source>
        <translation>PRESCALER</translation>
    </message>
    <message>
        <source>BRAMKA</source>
        <translation>GATE</translation>
    </message>
    <message>
        <source>&amp;Urządzenia...</source>
        <translation>&amp;Devices...</translation>
    </message>
    <message>
        <source>Z&amp;apisuj odczyty...</source>
        <translation>&amp;Record readings...</translation>
    </message>
    <message>
        <source>Wykres...</source>
        <translation>Chart...</translation>
    </message>
    <message>
        <source>O programie...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>Koniec</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Zapisuj odczyty do pliku</source>
        <translation>Record readings to a file</translation>
    </message>
    <message>
        <source>Pliki CSV (*.csv);;Wszystkie pliki (*)</source>
        <translation>CSV files (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>Nie można otworzyć wybranego portu komunikacyjnego</source>
        <translation>The chosen serial port cannot be opened</translation>
    </message>
    <message>
        <source>Błąd portu szeregowego</source>
        <translation>Serial port error</translation>
    </message>
</context>
<context>
    <name>MqttBoxes</name>
    <message>
        <source>serwer odrzucił nazwę użytkownika lub hasło</source>
        <translation>the server refused the user name or password</translation>
    </message>
    <message>
        <source>serwer odrzucił połączenie (%1)</source>
        <translation>the server refused the connection (%1)</translation>
    </message>
    <message>
        <source>weryfikacja połączenia TLS nie powiodła się (%1)</source>
        <translation>the TLS connection could not be verified (%1)</translation>
    </message>
    <message>
        <source>pod tym adresem serwer nie obsługuje TLS (%1)</source>
        <translation>the server at this address does not speak TLS (%1)</translation>
    </message>
    <message>
        <source>nie można utworzyć klienta MQTT</source>
        <translation>cannot create the MQTT client</translation>
    </message>
    <message>
        <source>nie można znaleźć nazwy serwera</source>
        <translation>the server&apos;s name cannot be found</translation>
    </message>
    <message>
        <source>brak połączenia (%1)</source>
        <translation>no connection (%1)</translation>
    </message>
    <message>
        <source>serwer nie odpowiada</source>
        <translation>the server does not answer</translation>
    </message>
    <message>
        <source>Nie można wysłać odczytów do serwera MQTT %1: %2. Odczyty są nadal wyświetlane i czekają w pamięci (do %3); połączenie jest ponawiane</source>
        <translation>Cannot send readings to the MQTT server %1: %2. Readings are still shown and wait in memory (up to %3); the connection is being retried</translation>
    </message>
    <message>
        <source>Połączenie z serwerem MQTT %1 znów działa; zaległe odczyty zostają wysłane</source>
        <translation>The connection to the MQTT server %1 works again; the waiting readings are being sent</translation>
    </message>
    <message>
        <source>Kolejka odczytów dla serwera MQTT %1 jest pełna (%2): najstarsze odczyty są odrzucane</source>
        <translation>The queue of readings for the MQTT server %1 is full (%2): the oldest readings are dropped</translation>
    </message>
    <message>
        <source>Wysyłanie odczytów do serwera MQTT %1 zostało zakończone: %2. Odczyty są nadal wyświetlane</source>
        <translation>Sending readings to the MQTT server %1 has ended: %2. Readings are still shown</translation>
    </message>
    <message>
        <source>hasło podano jednocześnie w KV512_MQTT_PASSWORD i w --mqtt-password-file</source>
        <translation>the password was given both in KV512_MQTT_PASSWORD and in --mqtt-password-file</translation>
    </message>
    <message>
        <source>nie można odczytać pliku CA %1 (%2)</source>
        <translation>cannot read the CA file %1 (%2)</translation>
    </message>
    <message>
        <source>Nie można rozpocząć wysyłania odczytów do serwera MQTT: %1. Program działa bez wysyłania</source>
        <translation>Cannot start sending readings to the MQTT server: %1. The program runs without sending</translation>
    </message>
    <message>
        <source>nie można załadować biblioteki MQTT (%1)</source>
        <translation>cannot load the MQTT library (%1)</translation>
    </message>
</context>
<context>
    <name>PortMessages</name>
    <message>
        <source>nie ma takiego urządzenia.</source>
        <translation>there is no such device.</translation>
    </message>
    <message>
        <source>urządzenie jest używane przez inny program.</source>
        <translation>the device is in use by another program.</translation>
    </message>
    <message>
        <source>to nie jest port szeregowy.</source>
        <translation>this is not a serial port.</translation>
    </message>
    <message>
        <source>brak uprawnień do urządzenia.</source>
        <translation>no permission to use the device.</translation>
    </message>
    <message>
        <source>brak uprawnień do urządzenia. Należy ono do grupy %1: dołącz do tej grupy (sudo usermod -aG %1 $USER), a potem wyloguj się i zaloguj ponownie.</source>
        <translation>no permission to use the device. It belongs to the group %1: join that group (sudo usermod -aG %1 $USER), then log out and in again.</translation>
    </message>
    <message>
        <source>Urządzenie: %1
Powód: %2</source>
        <translation>Device: %1
Reason: %2</translation>
    </message>
    <message>
        <source>Utracono połączenie z portem %1 (%2).</source>
        <translation>The connection to port %1 (%2) was lost.</translation>
    </message>
</context>
<context>
    <name>ReadingLog</name>
    <message>
        <source>nie zapisano %1 odczytu</source>
        <translation>%1 reading not written</translation>
    </message>
    <message>
        <source>nie zapisano %1 odczytów</source>
        <translation>%1 readings not written</translation>
    </message>
    <message>
        <source>, a %1 zapisanych mogło nie trafić na dysk</source>
        <translation>, and %1 written may not have reached the disk</translation>
    </message>
    <message>
        <source>to nie jest zwykły plik</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>plik usunięto i nie można go utworzyć ponownie</source>
        <translation>the file was removed and cannot be made again</translation>
    </message>
    <message>
        <source>to dowiązanie symboliczne innego użytkownika; podaj sam plik</source>
        <translation>it is another user&apos;s symbolic link; give the file itself</translation>
    </message>
    <message>
        <source>to dowiązanie symboliczne do pliku, który nie istnieje</source>
        <translation>it is a symbolic link to a file that does not exist</translation>
    </message>
    <message>
        <source>brak miejsca na dysku</source>
        <translation>no space left on the disk</translation>
    </message>
    <message>
        <source>wyczerpany przydział miejsca na dysku</source>
        <translation>the disk quota is used up</translation>
    </message>
    <message>
        <source>plik osiągnął największy dozwolony rozmiar</source>
        <translation>the file has reached the largest size allowed</translation>
    </message>
    <message>
        <source>błąd wejścia/wyjścia (dysk lub jego połączenie zawiodło)</source>
        <translation>input/output error (the disk or its connection failed)</translation>
    </message>
    <message>
        <source>system plików jest tylko do odczytu</source>
        <translation>the file system is read-only</translation>
    </message>
    <message>
        <source>brak uprawnień</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>folder nie istnieje</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <source>część ścieżki nie jest folderem</source>
        <translation>part of the path is not a folder</translation>
    </message>
    <message>
        <source>Nie można otworzyć pliku zapisu odczytów %1: %2. Program działa bez zapisu odczytów</source>
        <translation>The readings file %1 cannot be opened: %2. The program goes on without recording readings</translation>
    </message>
    <message>
        <source>Nie można zapisać odczytu do pliku %1: %2. Odczyty są nadal wyświetlane; niezapisane są liczone, a każdy nowy odczyt próbuje zapisu ponownie</source>
        <translation>A reading cannot be written to the file %1: %2. Readings are still shown; those not written are counted, and every new reading tries again</translation>
    </message>
    <message>
        <source>Zapis odczytów do pliku %1 znów działa; %2</source>
        <translation>Recording readings to the file %1 works again; %2</translation>
    </message>
    <message>
        <source>Plik zapisu odczytów %1 został usunięty; zapis trwa w nowym pliku o tej nazwie</source>
        <translation>The readings file %1 was removed; recording goes on in a new file of that name</translation>
    </message>
    <message>
        <source>Zamknięto plik zapisu odczytów %1; %2</source>
        <translation>The readings file %1 was closed; %2</translation>
    </message>
</context>
<context>
    <name>kv512::TChartWindow</name>
    <message>
        <source>Częstotliwość</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>Brak odczytów</source>
        <translation>No readings</translation>
    </message>
    <message>
        <source>Częstotliwość względem %1 [%2]</source>
        <translation>Frequency against %1 [%2]</translation>
    </message>
    <message>
        <source>czas od początku [%1]</source>
        <translation>time since the start [%1]</translation>
    </message>
    <message>
        <source>dryft: %1</source>
        <translation>drift: %1</translation>
    </message>
    <message>
        <source>Stabilność σ(τ)</source>
        <translation>Stability σ(τ)</translation>
    </message>
    <message>
        <source>Za mało odczytów do wyznaczenia stabilności</source>
        <translation>Too few readings for the stability</translation>
    </message>
    <message>
        <source>τ [s]</source>
        <translation>τ [s]</translation>
    </message>
    <message>
        <source>/dobę</source>
        <translation>/day</translation>
    </message>
    <message>
        <source>Odczyty</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>Czas trwania</source>
        <translation>Span</translation>
    </message>
    <message>
        <source>Średnia</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>Nominalna</source>
        <translation>Nominal</translation>
    </message>
    <message>
        <source> (średnia)</source>
        <translation> (the mean)</translation>
    </message>
    <message>
        <source>Odchylenie standardowe</source>
        <translation>Standard deviation</translation>
    </message>
    <message>
        <source>Dryft</source>
        <translation>Drift</translation>
    </message>
    <message>
        <source>Ostatni odczyt</source>
        <translation>Last reading</translation>
    </message>
    <message>
        <source>Przerwy</source>
        <translation>Gaps</translation>
    </message>
    <message>
        <source> (najdłuższa %1)</source>
        <translation> (longest %1)</translation>
    </message>
    <message>
        <source>τ0</source>
        <translation>τ0</translation>
    </message>
    <message>
        <source>Zapis</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>do pliku %1</source>
        <translation>to the file %1</translation>
    </message>
    <message>
        <source>nie</source>
        <translation>no</translation>
    </message>
    <message>
        <source>tau [s]	OADEV	OADEV od	OADEV do	MDEV	MDEV od	MDEV do</source>
        <translation>tau [s]	OADEV	OADEV from	OADEV to	MDEV	MDEV from	MDEV to</translation>
    </message>
    <message>
        <source>Wykres — Częstościomierz KV512</source>
        <translation>Chart — KV512 frequency counter</translation>
    </message>
    <message>
        <source>średnia przebiegu</source>
        <translation>the run&apos;s mean</translation>
    </message>
    <message>
        <source>Częstotliwość nominalna w MHz, względem której liczy się odchyłkę; pusta: średnia przebiegu</source>
        <translation>The nominal frequency in MHz the deviation is taken from; empty: the run&apos;s mean</translation>
    </message>
    <message>
        <source>względnie (ppm, ppb, ppt)</source>
        <translation>fractional (ppm, ppb, ppt)</translation>
    </message>
    <message>
        <source>w hercach (Hz)</source>
        <translation>in hertz (Hz)</translation>
    </message>
    <message>
        <source>Nominalna [MHz]:</source>
        <translation>Nominal [MHz]:</translation>
    </message>
    <message>
        <source>Jednostka:</source>
        <translation>Unit:</translation>
    </message>
    <message>
        <source>&amp;Wyczyść (nowy przebieg)</source>
        <translation>&amp;Clear (a new run)</translation>
    </message>
    <message>
        <source>Zapisz &amp;obraz...</source>
        <translation>Save the &amp;picture...</translation>
    </message>
    <message>
        <source>Zapisz &amp;odczyty...</source>
        <translation>Save the &amp;readings...</translation>
    </message>
    <message>
        <source>&amp;Kopiuj liczby</source>
        <translation>C&amp;opy the figures</translation>
    </message>
    <message>
        <source>Nowy przebieg.</source>
        <translation>A new run.</translation>
    </message>
    <message>
        <source>Liczby skopiowane do schowka.</source>
        <translation>Figures copied to the clipboard.</translation>
    </message>
    <message>
        <source>Niepoprawna częstotliwość nominalna: %1</source>
        <translation>Not a nominal frequency: %1</translation>
    </message>
    <message>
        <source>Nie można zapisać pliku %1.</source>
        <translation>Cannot write the file %1.</translation>
    </message>
    <message>
        <source>Nie można zapisać pliku %1: %2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
    <message>
        <source>Zapisywanie %1 odczytów...</source>
        <translation>Saving %1 readings...</translation>
    </message>
    <message>
        <source>Zapisano %1 odczytów do %2.</source>
        <translation>Saved %1 readings to %2.</translation>
    </message>
    <message>
        <source>Zapisz obraz</source>
        <translation>Save the picture</translation>
    </message>
    <message>
        <source>wykres.png</source>
        <translation>chart.png</translation>
    </message>
    <message>
        <source>Obraz PNG (*.png);;Obraz SVG (*.svg)</source>
        <translation>PNG image (*.png);;SVG image (*.svg)</translation>
    </message>
    <message>
        <source>Zapisano obraz %1.</source>
        <translation>Saved the picture %1.</translation>
    </message>
    <message>
        <source>Zapisz odczyty</source>
        <translation>Save the readings</translation>
    </message>
    <message>
        <source>odczyty.csv</source>
        <translation>readings.csv</translation>
    </message>
    <message>
        <source>Plik CSV (*.csv)</source>
        <translation>CSV file (*.csv)</translation>
    </message>
</context>
<context>
    <name>kv512::TReadingPainter</name>
    <message>
        <source>B: %1 sek  </source>
        <translation>Gate: %1 s  </translation>
    </message>
</context>
</TS>
