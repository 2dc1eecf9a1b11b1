#pragma once
// The list layer's side of kelvano-cli: the list file read into plain texts.
// Uses Qt Core; the program loads it only when a list file is to be read.

#include "list_snapshot.h"

ListReading ReadListForCli(const std::string& path);

// The entry point of the loadable module that carries ReadListForCli.
extern "C" ListReading KelvanoCliReadList(const std::string& path);
inline constexpr const char* kListModuleSymbol = "KelvanoCliReadList";
