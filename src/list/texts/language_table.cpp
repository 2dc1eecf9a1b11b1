// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/texts/language_table.h"

#include <array>
#include <stdexcept>

namespace {

using TextList = std::array<const char*, kLanguageTextTotal>;

// UTF-8 literals. The English "Desciption" and the missing Polish diacritics
// in some texts are how the program has always read; users know them.
constexpr std::array<const char*, kLanguageCount> kListNames = {"Deutsch", "Englisch", "Polnisch"};

// Row order is the position LanguagePosition returns, and order within a row is the LanguageText
// index, so a new text goes at the same place in all three rows. Adjacent literals join, so long
// texts span source lines; only the comma ends an entry. A lost comma would merge two texts, move
// the later ones down by one and leave a null pointer at the end, and it would still compile,
// since std::array accepts too few initializers. Too many do not compile. Markers may stand in any
// order: entry 42 names %2 before %1, because QString::arg goes by number.
constexpr std::array<TextList, kLanguageCount> kTable = {{
    {
        "Programm",
        "Neuer Eintrag...",
        "Eintrag löschen",
        "Liste aktualisieren",
        "Sprache",
        "Beenden",
        "Hilfe",
        "Über...",
        "Computer",
        "Beschreibung",
        "MAC-Adresse",
        "Ping",
        "Computer einschalten",
        "Hinzufügen...",
        "Hinzufügen",
        "Fehler: Computer ",
        " ist nicht vorhanden!",
        " ms (An)",
        "Fehler",
        "NA (Aus)",
        "Wollen Sie die ausgewählten Einträge wirklich löschen?",
        "Einträge löschen",
        "Kein Eintrag ausgewählt.",
        "MAC ungültig!",
        "Beispiel: 00-00-00-00-00-00",
        "Neuer Eintrag",
        "Die Datei %1 wurde nicht vollständig gelesen. Sie ist unverändert als %2 aufbewahrt; die Liste wurde "
        "in %1 gespeichert.",
        "Die Liste %1 ist bereits in einem anderen Kelvano-Fenster geöffnet. Dieses Fenster wird beendet, damit "
        "keine Änderungen verloren gehen.",
        "Die Datei %1 ist größer als %2 MiB oder hat mehr als %3 Einträge oder %4 Texte und wird nicht gelesen. "
        "Sie bleibt unverändert erhalten.",
        "Computer im Netz suchen...",
        "Computer im Netz suchen",
        "Name",
        "IP-Adresse",
        "Liste",
        "bereits vorhanden",
        "neu",
        "Hinzufügen",
        "Abbrechen",
        "Suche in %1 ...",
        "Gefundene Computer: %1, davon neu: %2.",
        "Keine Computer gefunden.",
        "Kein IPv4-Netz zum Durchsuchen.",
        "Nicht durchsucht, da größer als /%2: %1.",
        "Die Suche ist fehlgeschlagen: %1",
        "Für %1 Adressen kam innerhalb von %2 s kein Name; antwortet der Namensserver?",
        "Benutzer %2 hat die Liste %1 geöffnet (Prozess %3, Sperrdatei %4). Bitten Sie %2, sie zu schließen, oder "
        "starten Sie Kelvano mit einer Liste in einem eigenen Ordner.",
        "Die Liste %1 ist auf dem Rechner %2 geöffnet (Benutzer %3, Prozess %4, Sperrdatei %5). Ist sie dort nicht "
        "mehr geöffnet, löschen Sie %5 oder bitten Sie %3 darum; sonst schließen Sie sie dort oder starten Sie "
        "Kelvano mit einer Liste in einem eigenen Ordner.",
        "Die Sperrdatei %1 ist keine gewöhnliche Datei oder kann nicht gelesen werden (Besitzer: %3), daher wird die "
        "Liste %2 nicht geöffnet. Löschen Sie %1 oder bitten Sie %3 darum, oder starten Sie Kelvano mit einer Liste "
        "in einem eigenen Ordner.",
        "Die Sperrdatei %1 der Liste %2 ist verwaist (sie nennt Prozess %4, doch kein Programm hält sie), gehört aber "
        "Benutzer %3 und kann nicht ersetzt werden. Bitten Sie %3, %1 zu löschen, oder starten Sie Kelvano mit einer "
        "Liste in einem eigenen Ordner.",
        "Dieses Fenster wird beendet, damit keine Änderungen verloren gehen.",
        "Die Datei %1 ist beschädigt: Sie endet mitten in Eintrag %2, der bei Byte %3 beginnt. Sie bleibt "
        "unverändert erhalten.",
        "%1 Adressen bekamen nicht rechtzeitig eine Antwort: Die Nachbartabelle des Kernels war voll "
        "(net.ipv4.neigh.default.gc_thresh3).",
        "%1 Adressen bekamen nicht rechtzeitig eine Antwort: Sie konnten nicht gefragt werden (%2).",
        "Kelvano kann keinen Computer anpingen: Dieser Benutzer darf keinen ICMP-Socket öffnen, und "
        "kelvano-ping-helper fehlt oder hat nicht die Berechtigung CAP_NET_RAW.\n\n"
        "Ping lässt sich auf zwei Wegen erlauben:\n"
        "- das Paket kelvano installieren (es gibt kelvano-ping-helper diese Berechtigung), oder\n"
        "- als root den ICMP-Socket ohne Rechte für alle Benutzer freigeben:\n"
        "  sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"",
        "Zeitplan...",
        "Zeitplan",
        "Zeitpläne für: %1",
        "Zeitpunkt",
        "Nächster Termin",
        "Computer",
        "Entfernen",
        "Neuer Zeitplan",
        "Mo,Di,Mi,Do,Fr,Sa,So",
        "Montag,Dienstag,Mittwoch,Donnerstag,Freitag,Samstag,Sonntag",
        "Uhrzeit",
        "Kalenderausdruck (systemd)",
        "Hinzufügen",
        "Schließen",
        "Zeitpläne werden gelesen...",
        "Kein Zeitplan für diese Computer.",
        "Bitte warten...",
        "Zeitplan %1 hinzugefügt: %2, nächster Termin %3.",
        "Zeitplan %1 entfernt.",
        "Dieser Zeitpunkt wird nicht angenommen: %1",
        "Der Zeitplan ist gespeichert, aber hier läuft kein systemd-Benutzerdienst. Er beginnt erst nach: %1",
        "Der Zeitplan konnte nicht geändert werden: %1",
        "Zeitplan %1 (%2) entfernen?",
    },
    {
        "Program",
        "Add new item...",
        "Delete item",
        "Refresh list",
        "Language",
        "Close",
        "Help",
        "Info...",
        "Computer",
        "Desciption",
        "MAC",
        "Ping",
        "Turn on computer",
        "Add item...",
        "Add item",
        "Error: Computer ",
        " is not available!",
        " ms (On)",
        "Error",
        "NA (Off)",
        "Do you really want to delete the selected items?",
        "Delete items",
        "No item selected.",
        "MAC invalid!",
        "Example: 00-00-00-00-00-00",
        "New item",
        "The file %1 was not read completely. It has been kept unchanged as %2; the list has been saved to %1.",
        "The list %1 is already open in another Kelvano window. This window closes so that no changes are lost.",
        "The file %1 is larger than %2 MiB or has more than %3 entries or %4 texts and is not read. It is kept "
        "unchanged.",
        "Find computers on the network...",
        "Find computers on the network",
        "Name",
        "IP address",
        "List",
        "already listed",
        "new",
        "Add",
        "Cancel",
        "Searching %1 ...",
        "Computers found: %1, new: %2.",
        "No computers found.",
        "No IPv4 network to search.",
        "Not searched, larger than /%2: %1.",
        "The search failed: %1",
        "No name within %2 s for %1 addresses; is the name server answering?",
        "User %2 has the list %1 open (process %3, lock file %4). Ask %2 to close it, or start Kelvano with a list "
        "in a folder of your own.",
        "The list %1 is open on the computer %2 (user %3, process %4, lock file %5). If it is no longer open there, "
        "delete %5 or ask %3 to; otherwise close it there, or start Kelvano with a list in a folder of your own.",
        "The lock file %1 is no regular file or cannot be read (owner: %3), so the list %2 is not opened. Delete %1 "
        "or ask %3 to, or start Kelvano with a list in a folder of your own.",
        "The lock file %1 of the list %2 is left over (it names process %4, but no program holds it), yet it belongs "
        "to user %3 and cannot be replaced. Ask %3 to delete %1, or start Kelvano with a list in a folder of your "
        "own.",
        "This window closes so that no changes are lost.",
        "The file %1 is damaged: it ends inside entry %2, which begins at byte %3. It is kept unchanged.",
        "%1 addresses got no answer in time: the kernel's neighbour table was full "
        "(net.ipv4.neigh.default.gc_thresh3).",
        "%1 addresses got no answer in time: they could not be asked (%2).",
        "Kelvano cannot ping any computer: this user may not open an ICMP socket, and kelvano-ping-helper is "
        "missing or lacks the CAP_NET_RAW capability.\n\n"
        "There are two ways to allow ping:\n"
        "- install the kelvano package (it gives kelvano-ping-helper that capability), or\n"
        "- as root, allow the unprivileged ICMP socket for all users:\n"
        "  sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"",
        "Schedule...",
        "Schedule",
        "Schedules for: %1",
        "When",
        "Next",
        "Computers",
        "Remove",
        "New schedule",
        "Mon,Tue,Wed,Thu,Fri,Sat,Sun",
        "Monday,Tuesday,Wednesday,Thursday,Friday,Saturday,Sunday",
        "Time",
        "Calendar expression (systemd)",
        "Add",
        "Close",
        "Reading the schedules...",
        "No schedule for these computers.",
        "Please wait...",
        "Schedule %1 added: %2, next %3.",
        "Schedule %1 removed.",
        "This time is not accepted: %1",
        "The schedule is saved, but no systemd user manager runs here. It starts only once you run: %1",
        "The schedule could not be changed: %1",
        "Remove schedule %1 (%2)?",
    },
    {
        "Program",
        "Dodaj nowy rekord...",
        "Wykasuj rekord",
        "Odswież liste",
        "Język",
        "Zakończ",
        "Pomoc",
        "Info...",
        "Komputer",
        "Opis",
        "Adres MAC",
        "Ping",
        "Włącz komputer",
        "Dodaj...",
        "Dodaj",
        "Błąd: Komputer ",
        " nie istnieje!",
        " ms (On)",
        "Błąd",
        "NA (Off)",
        "Chcesz wybrane rekordy naprawde wykasowac?",
        "Wykasuj rekord",
        "Nie został wybrany rekord",
        "MAC niepoprawny!",
        "Przykład: 00-00-00-00-00-00",
        "Nowy rekord",
        "Plik %1 nie został odczytany w całości. Zachowano go bez zmian jako %2; lista została zapisana w %1.",
        "Lista %1 jest już otwarta w innym oknie programu Kelvano. To okno zostanie zamknięte, aby nie utracić "
        "żadnych zmian.",
        "Plik %1 jest większy niż %2 MiB lub ma więcej niż %3 rekordów lub %4 tekstów i nie zostanie odczytany. "
        "Pozostaje bez zmian.",
        "Wyszukaj komputery w sieci...",
        "Wyszukaj komputery w sieci",
        "Nazwa",
        "Adres IP",
        "Lista",
        "już na liście",
        "nowy",
        "Dodaj",
        "Anuluj",
        "Wyszukiwanie w %1 ...",
        "Znalezione komputery: %1, nowe: %2.",
        "Nie znaleziono komputerów.",
        "Brak sieci IPv4 do przeszukania.",
        "Nie przeszukano, większe niż /%2: %1.",
        "Wyszukiwanie nie powiodło się: %1",
        "Brak nazwy w ciągu %2 s dla adresów: %1; czy serwer nazw odpowiada?",
        "Użytkownik %2 ma otwartą listę %1 (proces %3, plik blokady %4). Poproś użytkownika %2 o jej zamknięcie albo "
        "uruchom Kelvano z listą we własnym folderze.",
        "Lista %1 jest otwarta na komputerze %2 (użytkownik %3, proces %4, plik blokady %5). Jeśli nie jest już tam "
        "otwarta, usuń %5 lub poproś o to użytkownika %3; w przeciwnym razie zamknij ją tam albo uruchom Kelvano z "
        "listą we własnym folderze.",
        "Plik blokady %1 nie jest zwykłym plikiem lub nie można go odczytać (właściciel: %3), dlatego lista %2 nie "
        "zostanie otwarta. Usuń %1 lub poproś o to użytkownika %3 albo uruchom Kelvano z listą we własnym folderze.",
        "Plik blokady %1 listy %2 jest pozostałością (wskazuje proces %4, ale żaden program go nie trzyma), lecz "
        "należy do użytkownika %3 i nie może zostać zastąpiony. Poproś użytkownika %3 o usunięcie %1 albo uruchom "
        "Kelvano z listą we własnym folderze.",
        "To okno zostanie zamknięte, aby nie utracić żadnych zmian.",
        "Plik %1 jest uszkodzony: kończy się w środku rekordu %2, który zaczyna się od bajtu %3. Pozostaje bez "
        "zmian.",
        "%1 adresów nie otrzymało odpowiedzi na czas: tablica sąsiadów jądra była pełna "
        "(net.ipv4.neigh.default.gc_thresh3).",
        "%1 adresów nie otrzymało odpowiedzi na czas: nie można było ich zapytać (%2).",
        "Kelvano nie może pingować żadnego komputera: ten użytkownik nie może otworzyć gniazda ICMP, a "
        "kelvano-ping-helper nie istnieje lub nie ma uprawnienia CAP_NET_RAW.\n\n"
        "Ping można zezwolić na dwa sposoby:\n"
        "- zainstalować pakiet kelvano (nadaje on kelvano-ping-helper to uprawnienie) lub\n"
        "- jako root zezwolić wszystkim użytkownikom na nieuprzywilejowane gniazdo ICMP:\n"
        "  sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"",
        "Harmonogram...",
        "Harmonogram",
        "Harmonogramy dla: %1",
        "Kiedy",
        "Następny termin",
        "Komputery",
        "Usuń",
        "Nowy harmonogram",
        "Pn,Wt,Śr,Cz,Pt,So,Nd",
        "poniedziałek,wtorek,środa,czwartek,piątek,sobota,niedziela",
        "Godzina",
        "Wyrażenie kalendarzowe (systemd)",
        "Dodaj",
        "Zamknij",
        "Odczytywanie harmonogramów...",
        "Brak harmonogramu dla tych komputerów.",
        "Proszę czekać...",
        "Dodano harmonogram %1: %2, następny termin %3.",
        "Usunięto harmonogram %1.",
        "Ten termin nie został przyjęty: %1",
        "Harmonogram zapisano, ale nie działa tu menedżer usług użytkownika systemd. Zacznie działać dopiero po: %1",
        "Nie można zmienić harmonogramu: %1",
        "Usunąć harmonogram %1 (%2)?",
    },
}};

}  // namespace

// Turns a language code into the row number that LanguageString and LanguageListName take. The
// numbers are written out here, so they must follow the row order of kTable and kListNames; moving
// a row without changing them would show one language under another's code. The result is always
// 0, 1 or 2, so it passes the range checks of both functions whatever the code was. "PL", for
// example, fails the first comparison, matches the second and gives 2, which is the row that
// begins with "Program", "Dodaj nowy rekord..." and the name "Polnisch".
int LanguagePosition(const QString& code) {
  // The comparison is exact and case-sensitive, so "EN" gives 1 while "en" matches neither test
  // and ends at 0. Row 1 of kTable must therefore stay the English one, and entry 1 of kListNames
  // "Englisch".
  if (code == QLatin1String(kLanguageEnglish)) return 1;
  // The last row. A fourth language needs its own test here, a higher kLanguageCount, a name in
  // kListNames, a row in kTable and a place in IsKnownLanguage; without the test its code would
  // show German texts.
  if (code == QLatin1String(kLanguagePolish)) return 2;
  // German is not tested for: "DE" arrives here along with an empty or null string and any unknown
  // code. The caller gets a usable row instead of an error, but cannot tell from 0 whether the
  // code was recognised. IsKnownLanguage answers that question.
  return 0;
}

// Tells a real "DE" from a code that LanguagePosition merely falls back on: for "FR" this is false
// although the position is 0, the same as for "DE". The two functions keep separate lists of
// codes, so a code added to one has to be added to the other. If it were missing here, the
// language would have its texts and still count as unknown.
bool IsKnownLanguage(const QString& code) {
  // Nothing is trimmed or changed in case before comparing, so "de" and "DE " are both unknown
  // here, while LanguagePosition gives German for them. An empty or null string equals none of the
  // three codes and yields false.
  return code == QLatin1String(kLanguageGerman) || code == QLatin1String(kLanguageEnglish) ||
         code == QLatin1String(kLanguagePolish);
}

// The names are German in every language, since they come from kListNames and not from a row of
// kTable: position 2 gives "Polnisch" even when the texts shown are Polish. at() checks the range
// and throws std::out_of_range for 3 or more; a negative position becomes a huge unsigned number
// in the conversion and throws as well. The literal is UTF-8, so it has to be decoded as such if a
// name with an umlaut or accent is ever added.
QString LanguageListName(int position) { return QString::fromUtf8(kListNames.at(position)); }

// Looks up one text by row and entry and returns it as a new QString, so a caller can fill or
// change it without touching the table. Markers such as %1 are still in it; the caller replaces
// them with arg(), as SshFailureText does. LanguageString(1, kTextStatusOff), for example, reads
// row 1, entry 19 and gives "NA (Off)", while row 0 gives "NA (Aus)". Code that compares a shown
// text with one from here must therefore ask for the language in which that text was made. Blanks
// at the ends are kept: texts 15 and 16 need theirs around the computer name.
QString LanguageString(int position, int index) {
  // The first at() checks the row and the second the entry, so either bad argument throws before a
  // string is made; negative values throw too, being converted to huge unsigned ones. fromUtf8
  // matches the encoding of the literals: read as Latin-1, "löschen" would show two wrong
  // characters in place of the "ö".
  return QString::fromUtf8(kTable.at(position).at(index));
}
