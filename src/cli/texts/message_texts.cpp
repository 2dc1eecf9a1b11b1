// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/texts/message_texts.h"

#include "list/texts/language_table.h"

#include <array>

namespace {

// Holds the wordings of the messages in three languages and builds finished messages from them.
// Text picks a pattern by Msg and current language through TextPattern, and FillIn puts the
// arguments in place of %1 to %9; WindowText does the same with a pattern from the window's
// language table. The lookup uses the Msg value as the row number, without searching, so the
// table's order is part of its meaning. InMsgOrder checks that order while compiling, and a
// misplaced row stops the build.
struct Wording {
  // The lookup never reads this field; it goes by the row's position. It is here so that
  // InMsgOrder can compare the position with the Msg the row was written for, and so that a reader
  // sees which message a row words.
  Msg msg;
  // In the order of MessageLanguage: German, English, Polish.
  std::array<const char*, 3> texts;
};

// In the order of Msg (checked below). Messages start in lower case, as
// the system's own do after "kelvano-cli: "; German nouns keep their
// capitals.
constexpr Wording kWordings[] = {
    // The command line
    {Msg::TryHelp,
     {"Mehr dazu: 'kelvano-cli --help'.", "Try 'kelvano-cli --help'.", "Więcej informacji: 'kelvano-cli --help'."}},
    {Msg::TryCommandHelp,
     {"Mehr dazu: 'kelvano-cli %1 --help'.", "Try 'kelvano-cli %1 --help'.",
      "Więcej informacji: 'kelvano-cli %1 --help'."}},
    {Msg::MissingCommand, {"Befehl fehlt (%1)", "missing command (%1)", "brak polecenia (%1)"}},
    {Msg::UnknownCommand,
     {"unbekannter Befehl '%1' (%2)", "unknown command '%1' (%2)", "nieznane polecenie '%1' (%2)"}},
    {Msg::UnknownOption,
     {"unbekannte Option '%1' für %2", "unknown option '%1' for %2", "nieznana opcja '%1' dla %2"}},
    {Msg::UnknownOptionAlone, {"unbekannte Option '%1'", "unknown option '%1'", "nieznana opcja '%1'"}},
    {Msg::OptionOfOtherCommands,
     {"%1 ist keine Option von %2, nur von %3", "%1 is no option of %2, only of %3",
      "%1 nie jest opcją polecenia %2, tylko %3"}},
    {Msg::TakesNoValue,
     {"Option %1 nimmt keinen Wert", "option %1 takes no value", "opcja %1 nie przyjmuje wartości"}},
    {Msg::NeedsValue, {"Option %1 braucht einen Wert", "option %1 needs a value", "opcja %1 wymaga wartości"}},
    {Msg::NeedsFileName, {"%1 braucht einen Dateinamen", "%1 needs a file name", "%1 wymaga nazwy pliku"}},
    {Msg::NumberRange,
     {"%1 muss eine Zahl von %2 bis %3 sein, nicht '%4'", "%1 must be a number from %2 to %3, not '%4'",
      "%1 musi być liczbą od %2 do %3, a nie '%4'"}},
    {Msg::MillisecondsRange,
     {"%1 muss eine Anzahl Millisekunden von %2 bis %3 sein, nicht '%4'",
      "%1 must be a number of milliseconds from %2 to %3, not '%4'",
      "%1 musi być liczbą milisekund od %2 do %3, a nie '%4'"}},
    {Msg::SecondsRange,
     {"%1 muss eine Anzahl Sekunden von %2 bis %3 sein, nicht '%4'",
      "%1 must be a number of seconds from %2 to %3, not '%4'", "%1 musi być liczbą sekund od %2 do %3, a nie '%4'"}},
    {Msg::PortList,
     {"%1 müssen Ports von %2 bis %3 sein, durch Kommas getrennt, nicht '%4'",
      "%1 must be ports from %2 to %3 separated by commas, not '%4'",
      "%1 musi być listą portów od %2 do %3 rozdzielonych przecinkami, a nie '%4'"}},
    {Msg::NotAnAddress,
     {"%1 muss eine IPv4-Adresse sein, nicht '%2'", "%1 must be an IPv4 address, not '%2'",
      "%1 musi być adresem IPv4, a nie '%2'"}},
    {Msg::NoSuchInterfaceNamed,
     {"%1: es gibt keine Netzwerkschnittstelle namens '%2'", "%1: there is no network interface named '%2'",
      "%1: nie ma interfejsu sieciowego o nazwie '%2'"}},
    {Msg::PasswordNotMac,
     {"%1 müssen sechs Bytes sein, geschrieben wie eine MAC-Adresse (01-02-03-04-05-06), nicht '%2'",
      "%1 must be six bytes written like a MAC address (01-02-03-04-05-06), not '%2'",
      "%1 musi mieć sześć bajtów zapisanych jak adres MAC (01-02-03-04-05-06), a nie '%2'"}},
    {Msg::ExcludeEachOther,
     {"%1 und %2 schließen einander aus", "%1 and %2 exclude each other", "%1 i %2 wykluczają się wzajemnie"}},
    {Msg::SpreadsheetExcludesEthers,
     {"--spreadsheet ist eine Art CSV; es schließt --ethers aus", "--spreadsheet is a kind of CSV; it excludes --ethers",
      "--spreadsheet to odmiana CSV; wyklucza --ethers"}},
    {Msg::TakesNoName,
     {"%1 nimmt keinen NAME ('%2')", "%1 takes no NAME ('%2')", "%1 nie przyjmuje argumentu NAME ('%2')"}},
    {Msg::WakeNeedsName,
     {"wake braucht mindestens einen NAME (einen Computer der Liste oder eine MAC-Adresse)",
      "wake needs at least one NAME (a computer of the list or a MAC address)",
      "wake wymaga co najmniej jednego argumentu NAME (komputera z listy lub adresu MAC)"}},
    {Msg::Ipv6NeedsInterface,
     {"--ipv6 braucht --interface IF: ff02::1 erreicht die Computer eines Netzsegments",
      "--ipv6 needs --interface IF: ff02::1 reaches the computers of one link",
      "--ipv6 wymaga --interface IF: ff02::1 dociera do komputerów jednego łącza"}},
    {Msg::ImportNeedsFile,
     {"import braucht eine FILE (eine /etc/ethers- oder CSV-Datei; - liest die Standardeingabe)",
      "import needs one FILE (an /etc/ethers or CSV file; - reads standard input)",
      "import wymaga jednego argumentu FILE (pliku /etc/ethers lub CSV; - czyta standardowe wejście)"}},
    {Msg::ExportNeedsFormat,
     {"export braucht --csv oder --ethers", "export needs --csv or --ethers", "export wymaga --csv lub --ethers"}},
    {Msg::HelpTakesOneCommand,
     {"help nimmt höchstens einen Befehl ('%1')", "help takes one command at most ('%1')",
      "help przyjmuje co najwyżej jedno polecenie ('%1')"}},
    {Msg::Or, {"oder", "or", "lub"}},
    {Msg::And, {"und", "and", "i"}},
    // The list file
    {Msg::NoListFile,
     {"Es gibt keine Listendatei %1 (--file nennt eine andere)", "there is no list file %1 (--file names another)",
      "nie ma pliku listy %1 (--file wskazuje inny)"}},
    {Msg::ListCannotOpen,
     {"Die Listendatei %1 kann nicht geöffnet werden: %2", "cannot open the list file %1: %2",
      "nie można otworzyć pliku listy %1: %2"}},
    {Msg::ListCannotRead,
     {"Die Listendatei %1 kann nicht gelesen werden: %2", "cannot read the list file %1: %2",
      "nie można odczytać pliku listy %1: %2"}},
    {Msg::ListInUse,
     {"%1 ist in einem Kelvano-Fenster geöffnet (%2 ist belegt); schließen Sie zuerst das Fenster. Es wurde nichts "
      "geschrieben.",
      "%1 is open in a Kelvano window (%2 is held); close the window first. Nothing was written.",
      "%1 jest otwarta w oknie programu Kelvano (%2 jest zajęty); najpierw zamknij okno. Nic nie zostało zapisane."}},
    {Msg::NothingWritten,
     {"Es wurde nichts geschrieben.", "Nothing was written.", "Nic nie zostało zapisane."}},
    {Msg::ListNotWritten,
     {"Die Listendatei %1 kann nicht geschrieben werden (%2); sie bleibt, wie sie war",
      "cannot write the list file %1 (%2); it stays as it was",
      "nie można zapisać pliku listy %1 (%2); pozostaje bez zmian"}},
    {Msg::ListCannotWrite,
     {"Die Listendatei %1 kann nicht geschrieben werden; sie bleibt, wie sie war",
      "cannot write the list file %1; it stays as it was", "nie można zapisać pliku listy %1; pozostaje bez zmian"}},
    // Output
    {Msg::CannotWriteOutput,
     {"Die Standardausgabe kann nicht geschrieben werden: %1", "cannot write to standard output: %1",
      "nie można pisać na standardowe wyjście: %1"}},
    // status and wake
    {Msg::CannotProbe, {"Prüfen nicht möglich: %1", "cannot probe: %1", "nie można sprawdzić: %1"}},
    {Msg::CannotSend,
     {"Magic Packets können nicht gesendet werden: %1", "cannot send magic packets: %1",
      "nie można wysłać pakietów magic packet: %1"}},
    {Msg::NeighbourTableUnreadable,
     {"Die Nachbartabelle kann nicht gelesen werden: %1", "cannot read the neighbour table: %1",
      "nie można odczytać tablicy sąsiadów: %1"}},
    {Msg::UnknownName,
     {"weder ein Computer der Liste noch eine MAC-Adresse: %1", "no computer of the list and no MAC address: %1",
      "ani komputer z listy, ani adres MAC: %1"}},
    {Msg::MacBadPair,
     {"'%1' ist keine MAC-Adresse: '%2' sind keine zwei Hexadezimalziffern",
      "'%1' is no MAC address: '%2' is not two hexadecimal digits",
      "'%1' nie jest adresem MAC: '%2' to nie dwie cyfry szesnastkowe"}},
    {Msg::MacTooShort,
     {"'%1' ist keine MAC-Adresse: zu kurz", "'%1' is no MAC address: too short",
      "'%1' nie jest adresem MAC: za krótki"}},
    {Msg::NoMacAddress,
     {"Der Eintrag hat keine MAC-Adresse", "the entry has no MAC address", "wpis nie ma adresu MAC"}},
    // discover
    {Msg::InterfaceUnusable,
     {"--interface %1 %2: dort gibt es keine Computer zu suchen",
      "--interface %1 %2: no computers to discover there", "--interface %1 %2: nie ma tam komputerów do wyszukania"}},
    {Msg::IsLoopback,
     {"ist eine Loopback-Schnittstelle", "is a loopback interface", "jest interfejsem pętli zwrotnej"}},
    {Msg::IsPointToPoint,
     {"ist eine Punkt-zu-Punkt-Verbindung", "is a point-to-point link", "jest łączem punkt-punkt"}},
    {Msg::IsDown, {"ist nicht aktiv", "is down", "jest wyłączony"}},
    {Msg::HasNoArp,
     {"hat keine Nachbartabelle (kein ARP)", "has no neighbour table (no ARP)", "nie ma tablicy sąsiadów (brak ARP)"}},
    {Msg::HasNoSubnet, {"hat kein IPv4-Subnetz", "has no IPv4 subnet", "nie ma podsieci IPv4"}},
    {Msg::DoesNotExist, {"existiert nicht", "does not exist", "nie istnieje"}},
    {Msg::SubnetTooLarge,
     {"%1 an %2 nicht durchsucht: größer als /%3 (--force durchsucht seine %4 Adressen)",
      "%1 on %2 not searched: larger than /%3 (--force searches its %4 addresses)",
      "%1 na %2 nie przeszukano: większa niż /%3 (--force przeszuka jej %4 adresów)"}},
    {Msg::NoSubnetToSearch,
     {"kein direkt angeschlossenes IPv4-Subnetz zu durchsuchen", "no directly connected IPv4 subnet to search",
      "brak bezpośrednio podłączonej podsieci IPv4 do przeszukania"}},
    {Msg::ReverseNamesLate,
     {"kein Reverse-Name innerhalb von %1 s für %2 der Adressen (antwortet der Nameserver?)",
      "no reverse name within %1 s for %2 of the addresses (is the name server answering?)",
      "brak nazwy zwrotnej w ciągu %1 s dla %2 adresów (czy serwer nazw odpowiada?)"}},
    {Msg::NeighbourTableFull,
     {"%1 Adressen bekamen nicht rechtzeitig eine Antwort: Die Nachbartabelle des Kernels war voll, daher hat er "
      "nie gefragt, wer sie hat (net.ipv4.neigh.default.gc_thresh3)",
      "%1 addresses got no answer in time: the kernel's neighbour table was full, so it never asked who holds "
      "them (net.ipv4.neigh.default.gc_thresh3)",
      "%1 adresów nie otrzymało odpowiedzi na czas: tablica sąsiadów jądra była pełna, więc nie zapytało, kto je "
      "ma (net.ipv4.neigh.default.gc_thresh3)"}},
    {Msg::AddressesNotAsked,
     {"%1 Adressen bekamen nicht rechtzeitig eine Antwort: Sie konnten nicht gefragt werden (%2)",
      "%1 addresses got no answer in time: they could not be asked (%2)",
      "%1 adresów nie otrzymało odpowiedzi na czas: nie można było ich zapytać (%2)"}},
    {Msg::CannotSearch,
     {"Das Netz kann nicht durchsucht werden: %1", "cannot search the network: %1", "nie można przeszukać sieci: %1"}},
    // listen
    {Msg::UdpPort, {"UDP-Port %1", "UDP port %1", "port UDP %1"}},
    {Msg::UdpPorts, {"UDP-Ports %1", "UDP ports %1", "porty UDP %1"}},
    {Msg::PortsNotAllowed,
     {"%1: nicht erlaubt; Ports unter %2 (%3) brauchen root; so erlauben Sie sie allen Benutzern: sudo sysctl -w %3=%4",
      "%1: not allowed; ports below %2 (%3) need root; to allow them for every user: sudo sysctl -w %3=%4",
      "%1: niedozwolone; porty poniżej %2 (%3) wymagają roota; aby zezwolić na nie wszystkim użytkownikom: sudo "
      "sysctl -w %3=%4"}},
    {Msg::PortInUse,
     {"%1: dort lauscht bereits ein anderes Programm", "%1: another program listens there already",
      "%1: nasłuchuje tam już inny program"}},
    {Msg::NothingToListenOn, {"nichts, worauf gelauscht werden kann", "nothing to listen on", "nie ma na czym nasłuchiwać"}},
    {Msg::ListeningWithFrames,
     {"lausche auf %1 und auf Ethernet-Frames vom Typ 0x0842; Strg+C beendet",
      "listening on %1 and for Ethernet frames of type 0x0842; Ctrl+C ends",
      "nasłuchuję na %1 i ramek Ethernet typu 0x0842; Ctrl+C kończy"}},
    {Msg::ListeningWithoutFrames,
     {"lausche auf %1 (Ethernet-Frames vom Typ 0x0842 brauchen root); Strg+C beendet",
      "listening on %1 (Ethernet frames of type 0x0842 need root); Ctrl+C ends",
      "nasłuchuję na %1 (ramki Ethernet typu 0x0842 wymagają roota); Ctrl+C kończy"}},
    // import and export. The column names host, description and mac are
    // those of a CSV file's header, in every language.
    {Msg::ProblemAtLine, {"Zeile %1: %2", "line %1: %2", "wiersz %1: %2"}},
    {Msg::ProblemAtField, {"Zeile %1, Feld %2: %3", "line %1, field %2: %3", "wiersz %1, pole %2: %3"}},
    {Msg::Column, {"Spalte %1", "column %1", "kolumna %1"}},
    {Msg::EmptyText, {"leer", "empty", "puste"}},
    {Msg::MacNotHexDigit,
     {"%1 ist keine MAC-Adresse: %2 ist keine Hexadezimalziffer", "%1 is not a MAC address: %2 is not a hex digit",
      "%1 nie jest adresem MAC: %2 nie jest cyfrą szesnastkową"}},
    {Msg::MacDigitCount,
     {"%1 ist keine MAC-Adresse: sie hat %2 Hexadezimalziffern, eine MAC-Adresse hat 12",
      "%1 is not a MAC address: it has %2 hex digits, a MAC address has 12",
      "%1 nie jest adresem MAC: ma %2 cyfr szesnastkowych, a adres MAC ma ich 12"}},
    {Msg::MacUnreadable,
     {"%1 ist keine MAC-Adresse: schreiben Sie sie als 00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455 oder "
      "001122334455",
      "%1 is not a MAC address: write it as 00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455 or 001122334455",
      "%1 nie jest adresem MAC: zapisz go jako 00:11:22:33:44:55, 00-11-22-33-44-55, 0011.2233.4455 lub "
      "001122334455"}},
    {Msg::MacIsBroadcast,
     {"%1 ist die Broadcast-Adresse, nicht die eines Computers", "%1 is the broadcast address, not one computer's",
      "%1 to adres rozgłoszeniowy, a nie adres jednego komputera"}},
    {Msg::MacIsMulticast,
     {"%1 ist eine Multicast-Adresse (ihr erstes Byte ist ungerade), nicht die eines Computers",
      "%1 is a multicast address (its first byte is odd), not one computer's",
      "%1 to adres multicast (jego pierwszy bajt jest nieparzysty), a nie adres jednego komputera"}},
    {Msg::MacOnLineAlready, {"%1 steht schon in Zeile %2", "%1 is on line %2 already", "%1 jest już w wierszu %2"}},
    {Msg::LineBreakInText, {"ein Zeilenumbruch im Text", "a line break inside the text", "podział wiersza w tekście"}},
    {Msg::ControlCharacterInText,
     {"das Steuerzeichen %1 im Text", "the control character %1 inside the text", "znak sterujący %1 w tekście"}},
    {Msg::NotUtf8,
     {"kein UTF-8-Text; speichern Sie die Datei als UTF-8 (\"CSV UTF-8\" in Tabellenkalkulationen)",
      "not UTF-8 text; save the file as UTF-8 (\"CSV UTF-8\" in spreadsheets)",
      "to nie jest tekst UTF-8; zapisz plik jako UTF-8 (\"CSV UTF-8\" w arkuszach kalkulacyjnych)"}},
    {Msg::TooManyComputers,
     {"mehr als %1 Computer, so viele fasst eine Liste höchstens; der Rest der Datei wird nicht gelesen",
      "more than %1 computers, the most a list holds; the rest of the file is not read",
      "więcej niż %1 komputerów, tyle mieści lista najwyżej; reszta pliku nie jest czytana"}},
    {Msg::CsvLineInEthers,
     {"ein Komma oder Semikolon; eine CSV-Datei beginnt mit der Kopfzeile host,description,mac",
      "a comma or semicolon; a CSV file starts with the header line host,description,mac",
      "przecinek lub średnik; plik CSV zaczyna się od wiersza nagłówka host,description,mac"}},
    {Msg::EthersHostMissing,
     {"fehlt; eine ethers-Zeile enthält eine MAC-Adresse und einen Hostnamen",
      "missing; an ethers line holds a MAC address and a host name",
      "brak; wiersz ethers zawiera adres MAC i nazwę hosta"}},
    {Msg::EthersLineTooLong,
     {"mehr als eine MAC-Adresse und ein Hostname (eine Beschreibung folgt nach einem #)",
      "more than a MAC address and a host name (a description goes after a #)",
      "więcej niż adres MAC i nazwa hosta (opis umieszcza się po #)"}},
    {Msg::QuoteNotClosed,
     {"das in dieser Zeile geöffnete Anführungszeichen wird nicht geschlossen",
      "the quote opened on this line is not closed", "cudzysłów otwarty w tym wierszu nie jest zamknięty"}},
    {Msg::TextAfterQuote,
     {"Text nach dem schließenden Anführungszeichen", "text after the closing quote",
      "tekst po zamykającym cudzysłowie"}},
    {Msg::QuoteInsideText,
     {"ein Anführungszeichen in einem Text, der nicht mit einem beginnt",
      "a quote inside a text that does not start with one", "cudzysłów w tekście, który nie zaczyna się od cudzysłowu"}},
    {Msg::HeaderColumns,
     {"die Kopfzeile muss die Spalten host (oder name), description und mac, oder wie das Fenster Computer, "
      "Beschreibung und MAC-Adresse, je einmal nennen (sie lautet %1)",
      "the header must name the columns host (or name), description and mac, or as the window does Computer, "
      "Desciption and MAC, each once (it reads %1)",
      "nagłówek musi wymieniać kolumny host (lub name), description i mac, albo jak okno Komputer, Opis i Adres MAC, "
      "każdą jeden raz (brzmi: %1)"}},
    {Msg::WindowCopyWithoutMac,
     {"keine MAC-Adresse; eine Zeile der Kopie aus dem Fenster enthält Host, Beschreibung, MAC-Adresse und Status, "
      "durch Tabulatoren getrennt",
      "no MAC address; a line of the window's copy holds host, description, MAC address and status, separated by "
      "tabs",
      "brak adresu MAC; wiersz kopii z okna zawiera hosta, opis, adres MAC i stan, oddzielone tabulatorami"}},
    {Msg::LongerThanListKeeps,
     {"länger als die %1 Bytes, die die Liste speichert", "longer than the %1 bytes the list keeps",
      "dłuższy niż %1 bajtów, które przechowuje lista"}},
    {Msg::NotInCodePage,
     {"%1 ist nicht in der Codepage %2 der Liste", "%1 is not in the list's code page %2",
      "%1 nie występuje w stronie kodowej listy %2"}},
    {Msg::StandardInput, {"Standardeingabe", "standard input", "standardowe wejście"}},
    {Msg::ImportTooLarge,
     {"%1: größer als die %2 MiB, die import liest; nichts importiert",
      "%1: larger than the %2 MiB that import reads; nothing imported",
      "%1: większy niż %2 MiB, które czyta import; nic nie zaimportowano"}},
    {Msg::MoreProblems, {"weitere Probleme: %1", "and %1 more problems", "dalsze problemy: %1"}},
    {Msg::NothingImported,
     {"nichts importiert; die Liste ist unverändert", "nothing imported; the list is unchanged",
      "nic nie zaimportowano; lista pozostaje bez zmian"}},
    {Msg::OlderFormatConverted,
     {"Hinweis: %1 war im älteren Format und ist jetzt im neueren",
      "note: %1 was in the older format and is now in the newer one",
      "uwaga: %1 był w starszym formacie, a teraz jest w nowszym"}},
    {Msg::NotExported, {"nicht exportiert: %1", "not exported: %1", "nie wyeksportowano: %1"}},
    {Msg::NotMacAddress, {"%1: %2 ist keine MAC-Adresse", "%1: %2 is not a MAC address", "%1: %2 nie jest adresem MAC"}},
    {Msg::EthersHostOneWord,
     {"%1: ein ethers-Hostname ist ein Wort ohne #", "%1: an ethers host name is one word without #",
      "%1: nazwa hosta w ethers to jedno słowo bez #"}},
    // Reasons
    {Msg::ReasonPermissionDenied, {"Zugriff verweigert", "permission denied", "brak uprawnień"}},
    {Msg::ReasonPermissionDeniedProbe,
     {"Zugriff verweigert (eine Broadcast-Adresse kann nicht geprüft werden; wake --broadcast sendet an eine)",
      "permission denied (a broadcast address cannot be probed; wake --broadcast sends to one)",
      "brak uprawnień (adresu rozgłoszeniowego nie można sprawdzić; wake --broadcast wysyła na taki adres)"}},
    {Msg::ReasonNetworkUnreachable, {"Netzwerk nicht erreichbar", "network unreachable", "sieć nieosiągalna"}},
    {Msg::ReasonHostUnreachable, {"keine Route zum Rechner", "no route to host", "brak trasy do hosta"}},
    {Msg::ReasonNetworkDown, {"Netzwerk nicht verfügbar", "network is down", "sieć nie działa"}},
    {Msg::ReasonHostDown, {"Rechner nicht verfügbar", "host is down", "host nie działa"}},
    {Msg::ReasonAddressNotAvailable, {"Adresse nicht verfügbar", "address not available", "adres niedostępny"}},
    {Msg::ReasonAddressInUse,
     {"Adresse wird bereits verwendet", "address already in use", "adres jest już używany"}},
    {Msg::ReasonNoBufferSpace,
     {"kein Pufferspeicher verfügbar", "no buffer space available", "brak miejsca w buforze"}},
    {Msg::ReasonMessageTooLong, {"Nachricht zu lang", "message too long", "komunikat za długi"}},
    {Msg::ReasonNotAllSent, {"nicht alle Bytes gesendet", "not all bytes sent", "nie wysłano wszystkich bajtów"}},
    {Msg::ReasonNoSuchHost, {"Rechner unbekannt", "no such host", "nieznany host"}},
    {Msg::ReasonNoIPv4Address,
     {"der Name hat keine IPv4-Adresse", "the name has no IPv4 address", "nazwa nie ma adresu IPv4"}},
    {Msg::ReasonNameServerSilent,
     {"der Nameserver hat nicht geantwortet", "the name server did not answer", "serwer nazw nie odpowiedział"}},
    {Msg::ReasonNameLookupFailed,
     {"die Namensauflösung ist fehlgeschlagen", "the name lookup failed", "nie udało się rozwiązać nazwy"}},
    {Msg::ReasonNoIcmpSocket,
     {"kein ICMP-Socket (net.ipv4.ping_group_range oder kelvano-ping-helper erlauben einen; siehe kelvano-cli(1))",
      "no ICMP socket (net.ipv4.ping_group_range or kelvano-ping-helper allow one; see kelvano-cli(1))",
      "brak gniazda ICMP (pozwala na nie net.ipv4.ping_group_range lub kelvano-ping-helper; zob. kelvano-cli(1))"}},
    {Msg::ReasonNoSocket,
     {"kein Socket verfügbar", "no socket could be opened", "nie można otworzyć gniazda"}},
    {Msg::ReasonNoSuchInterface,
     {"keine solche Netzwerkschnittstelle", "no such network interface", "nie ma takiego interfejsu sieciowego"}},
    {Msg::ReasonTimedOut, {"Zeitüberschreitung", "timed out", "przekroczono czas oczekiwania"}},
    {Msg::ReasonConnectionRefused, {"Verbindung abgelehnt", "connection refused", "połączenie odrzucone"}},
    {Msg::ReasonNoSuchFile,
     {"Datei oder Ordner nicht vorhanden", "no such file or folder", "nie ma takiego pliku ani katalogu"}},
    {Msg::ReasonIsFolder, {"ein Ordner, keine Datei", "a folder, not a file", "to katalog, a nie plik"}},
    {Msg::ReasonNotRegularFile, {"keine reguläre Datei", "not a regular file", "to nie jest zwykły plik"}},
    {Msg::ReasonNoSpace, {"kein Platz mehr auf dem Gerät", "no space left on device", "brak miejsca na urządzeniu"}},
    {Msg::ReasonQuota, {"Plattenkontingent überschritten", "disk quota exceeded", "przekroczono limit dyskowy"}},
    {Msg::ReasonIoError, {"Ein-/Ausgabefehler", "input/output error", "błąd wejścia/wyjścia"}},
    {Msg::ReasonBrokenPipe,
     {"unterbrochene Pipe (der Leser ist beendet)", "broken pipe (the reader has gone)",
      "przerwany potok (odbiorca zakończył działanie)"}},
    {Msg::ReasonReadOnly,
     {"schreibgeschütztes Dateisystem", "read-only file system", "system plików tylko do odczytu"}},
    {Msg::ReasonSocketError, {"Socket-Fehler %1 (%2)", "socket error %1 (%2)", "błąd gniazda %1 (%2)"}},
};

// Walks the table with a counter that stands for the row number. It is constexpr so that the
// static_assert can run it in the compiler, which costs nothing at run time. It looks at the order
// and number of the rows alone: whether the three texts of a row say the same, or use the same
// placeholders, is left to whoever edits them.
constexpr bool InMsgOrder() {
  // Starts at 0 because the first row must belong to the Msg with the value 0. The enumerators
  // therefore have to count up from 0 without gaps; one with a value set by hand that leaves a gap
  // would fail the comparison at its row.
  int i = 0;
  // The counter moves on with each comparison, so the first row out of place ends the check. With
  // rows for the values 0, 1, 3 the third comparison is 3 against 2 and fails, which is how a
  // forgotten row in the middle shows. A row given twice fails the same way: 0, 1, 1 compares 1
  // against 2.
  for (const auto& wording : kWordings)
    if (static_cast<int>(wording.msg) != i++) return false;
  // The loop alone would accept a table that stops too early, since the rows it does have are all
  // in place. Comparing the row count with kMsgCount catches that: if kMsgCount is 5 and the table
  // ends after the row for 3, i is 4 and the result is false. A new Msg at the end thus needs both
  // its row and a kMsgCount that counts it.
  return i == kMsgCount;
}
// TextPattern relies on this and checks nothing itself. Without it, two swapped rows would still
// compile and each message would come out with the other's words, and a missing last row would let
// the lookup read past the end of the table. A new message goes into the table at the same place
// as into Msg.
static_assert(InMsgOrder(), "kWordings must list every Msg once, in the order of Msg");

}  // namespace

// Copies the pattern from left to right and puts args[0] where "%1" stands, args[1] for "%2" and
// so on up to "%9". One pass is enough and also needed: inserted text is not looked at again, so a
// "%2" inside a file name or a MAC text typed by the user stays as typed. Replacing one number
// after the other over the whole string would fill in such text too. With no arguments the result
// is a plain copy of the pattern.
std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string text;
  // A first guess at the length, not a limit. Arguments longer than their two-character
  // placeholders make the string grow beyond it, shorter ones leave some of it unused.
  text.reserve(pattern.size());
  // Goes byte by byte although the texts are UTF-8. The bytes of a character such as "ü" or "ż"
  // are all 0x80 or above, so none of them can be taken for '%' or a digit, and they reach the
  // result unchanged and in order.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // The size is tested before the next character is read, so a '%' at the very end is copied
    // like other text. Only one digit counts: "%10" is the first argument followed by "0". "%0" is
    // no placeholder and stays. There is no escape for '%' either: in "%%1" the first '%' is
    // copied and "%1" is then filled in. A pattern that must show a literal "%1" would have to get
    // it through an argument.
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      // Placeholders count from 1, the list from 0: '1' gives k = 0 and '9' gives k = 8. The test
      // above keeps the difference from being negative, so the cast to an unsigned type does not
      // change it.
      const std::size_t k = static_cast<std::size_t>(pattern[i + 1] - '1');
      // A number beyond the arguments given is no error. The block is left without a continue, the
      // '%' is copied below, and the digit follows in the next round, so "%3" with two arguments
      // appears as "%3" in the message. A forgotten argument can thus be seen in the output rather
      // than reading outside the list.
      if (k < args.size()) {
        // An initializer_list has no operator[], hence the pointer arithmetic from begin(). The
        // list is not used up, so a pattern may name an argument more than once or in another
        // order: PortsNotAllowed uses %3 twice, for the setting it mentions and again for the
        // command that changes it. This leaves each language free to order its sentence as its
        // grammar asks.
        text += *(args.begin() + k);
        ++i;
        // Leaves out the copy at the end of the loop body, which would otherwise put the '%' of a
        // filled placeholder, or rather the digit i now points past, back into the text.
        continue;
      }
    }
    // Reached by ordinary characters and by each '%' that is not filled in: one at the end, one
    // before something other than 1 to 9, and one whose number has no argument.
    text += c;
  }
  // The result owns its bytes. Nothing in it points to the pattern or the arguments, so callers
  // may pass temporaries, as ReasonOfSocketCode does with std::to_string(code); those live until
  // the whole call expression has ended, which is long enough for the copying above.
  return text;
}

// Gives the pattern with its placeholders still in it, for a language the caller names; the
// current message language plays no part here. The view points into a string literal of the table,
// so it stays valid for as long as the program runs and nobody has to free it.
std::string_view TextPattern(Msg msg, MessageLanguage language) {
  // Both enum values serve directly as indexes, row first, then language. IsDown in Polish is
  // texts[2] of its row, "jest wyłączony". A new MessageLanguage needs a larger array and one more
  // text in every row: std::array fills places left out with null pointers, and a string_view
  // cannot be made from one. Neither index is checked, so a number cast to Msg or MessageLanguage
  // must be in range beforehand.
  return kWordings[static_cast<int>(msg)].texts[static_cast<int>(language)];
}

// The usual way to word a message. Arguments go in as they are, without quoting or translation;
// quotes around a value belong to the pattern. An argument that is itself a phrase, such as IsDown
// inside InterfaceUnusable, has to be worded by its own call first, while the same language is
// current.
std::string Text(Msg msg, std::initializer_list<std::string_view> args) {
  // The language is read anew at each call and nothing is kept from earlier ones, so a
  // MessageLanguageScope affects the calls made while it lives. A string already returned keeps
  // the language it was made in.
  return FillIn(TextPattern(msg, CurrentMessageLanguage()), args);
}

// The counterpart of Text for messages whose words the window already has. The index is a position
// in the window's language table, not a Msg, and the compile-time check of kWordings does not
// cover it; mixing up the two numberings would give an unrelated text.
std::string WindowText(int index, std::initializer_list<std::string_view> args) {
  // The language is passed as its number, which works because MessageLanguage has the positions of
  // that table; renumbering the enum would pick the wrong column here and in TextPattern alike.
  // toStdString gives UTF-8, the encoding of the other messages. The string it returns is a
  // temporary that FillIn sees through a view, and it lives until FillIn has returned its own
  // copy. Placeholders are filled by the same rules as in Text.
  return FillIn(LanguageString(static_cast<int>(CurrentMessageLanguage()), index).toStdString(), args);
}
