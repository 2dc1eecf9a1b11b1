// PLACEHOLDER until the list file lands.
#include "list_file.h"

#include "computer_list.h"
#include "errors.h"

void ReadListFile(ComputerList&, const QString& path) {
  throw KelvanoError("Datei " + path.toStdString() + " kann nicht geöffnet werden");
}

void WriteListFile(const ComputerList&, const QString& path) {
  throw KelvanoError("Datei " + path.toStdString() + " kann nicht erstellt werden");
}
