#pragma once
// The list file "MAC.ini": a binary file of length-prefixed 8-bit texts.
// Two formats are read (the newer one, starting with "LISTVIEW01", and an
// older separator format); the newer one is written.

#include <QString>

class ComputerList;

// Replaces the list's entries with the file's. Throws KelvanoError
// "Datei <path> kann nicht geöffnet werden" when the file cannot be opened;
// the list is then unchanged. A damaged file yields what could be read.
void ReadListFile(ComputerList& list, const QString& path);

// Writes the whole list in the newer format, replacing the file atomically.
// Throws KelvanoError "Datei <path> kann nicht erstellt werden"; the previous
// file is then untouched.
void WriteListFile(const ComputerList& list, const QString& path);
