// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The errors that come from the toolkit and the run-time library rather than
// from the program: their texts are fixed and German, whatever language the
// window shows. All of them are here, so that each is written once.
//
// Messages are UTF-8, like every KelvanoError's.

#include "net/base/errors.h"

#include <QString>

#include <string>

// "Datei <path> kann nicht geöffnet werden": the list file cannot be read.
KelvanoError FileOpenError(const QString& path);

// "Datei <path> kann nicht gelesen werden: <error>": reading the list file
// failed part-way; `systemError` is the system's text for the failure.
KelvanoError FileReadError(const QString& path, const QString& systemError);

// "Datei <path> kann nicht erstellt werden": the list file cannot be written.
KelvanoError FileCreateError(const QString& path);

// "Der Index der Liste überschreitet das Maximum (<asked>)": a position or
// sub-item the list does not have.
KelvanoError ListIndexError(int asked);

// "Zwischenablage kann nicht geöffnet werden"
KelvanoError ClipboardError();

// "'<text>' ist kein gültiger Integerwert": a text that is no integer;
// `utf8Text` as the user would read it.
std::string NotAnIntegerMessage(const std::string& utf8Text);

// "MAC-Adresse '<mac>' ist zu kurz"
std::string MacTooShortMessage(const std::string& utf8Mac);

// What the error box says for an exception that carries no message.
inline constexpr char kMsgUnknownError[] = "Unbekannter Fehler";
