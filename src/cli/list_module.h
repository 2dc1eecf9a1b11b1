#pragma once
// Finds and loads the module that reads list files, next to the program in
// the build tree or in its library folder once installed.

#include "list_snapshot.h"

// A reader that loads the module at its first call. When the module cannot
// be loaded, the reading reports why as its error.
ListReader LoadableListReader();
