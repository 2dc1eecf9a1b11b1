// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/texts/runtime_errors.h"

// Builds fixed German error texts around a path, number or input. toStdString yields UTF-8,
// matching the literals, so the parts can simply be joined.
KelvanoError FileOpenError(const QString& path) {
  return KelvanoError("Datei " + path.toStdString() + " kann nicht geöffnet werden");
}

KelvanoError FileReadError(const QString& path, const QString& systemError) {
  return KelvanoError("Datei " + path.toStdString() + " kann nicht gelesen werden: " + systemError.toStdString());
}

KelvanoError FileCreateError(const QString& path) {
  return KelvanoError("Datei " + path.toStdString() + " kann nicht erstellt werden");
}

// The number appears as it was asked for, so -1 reads "(-1)".
KelvanoError ListIndexError(int asked) {
  return KelvanoError("Der Index der Liste überschreitet das Maximum (" + std::to_string(asked) + ")");
}

KelvanoError ClipboardError() { return KelvanoError("Zwischenablage kann nicht geöffnet werden"); }

// Returns plain text, unlike the functions above; the caller decides how to report it.
std::string NotAnIntegerMessage(const std::string& utf8Text) {
  return "'" + utf8Text + "' ist kein gültiger Integerwert";
}

std::string MacTooShortMessage(const std::string& utf8Mac) { return "MAC-Adresse '" + utf8Mac + "' ist zu kurz"; }
