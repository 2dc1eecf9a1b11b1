#pragma once
// The list file "MAC.ini": a binary file of length-prefixed 8-bit texts.
// Two formats are read (the newer one, starting with "LISTVIEW01", and an
// older separator format); the newer one is written. The bytes are described
// in list_file_format.h; the parsing and writing on any device are in
// list_file_reader.h and list_file_writer.h.

#include "list_file_reader.h"

#include <QString>

class ComputerList;

// The file's contents. Throws KelvanoError "Datei <path> kann nicht
// geöffnet werden" when the file cannot be opened. A damaged or short file,
// and a read error on the way, yield what could be read before.
ListFileContents ReadListFileContents(const QString& path);

// Replaces the list's entries with the file's, read as ReadListFileContents
// reads them; when the file cannot be opened, the list is unchanged. The
// newer format also sets the list's check-box setting; the older one leaves
// it.
void ReadListFile(ComputerList& list, const QString& path);

// Writes the whole list in the newer format, replacing the file atomically
// (a link is followed, the file's permissions are kept). Throws KelvanoError
// "Datei <path> kann nicht erstellt werden" when the file cannot be made or
// written; the previous file is then untouched. Only in a folder where no
// temporary file can be made is a writable file written in place.
void WriteListFile(const ComputerList& list, const QString& path);
