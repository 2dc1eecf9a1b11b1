// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_process.h"

#include "list/model/computer_list.h"
#include "window/MessageBoxes.h"
#include "window/Unit1.h"

#include <iostream>
#include <string>

// Runs one form through a text protocol, handling each command to its end before reading the next.
// The recorder is set up before the form, so its handler is ready while the form is constructed.
int RunWindowProcess() {
  MessageBoxRecorder boxes;
  boxes.onShow = [](const ShownMessageBox& box) {
    static const char* const kKinds[] = {"Plain", "OkCancel", "Error"};
    std::cout << "box " << kKinds[static_cast<int>(box.kind)] << ' ' << box.text.toStdString() << std::endl;
  };
  TForm1 form;
  if (form.ListOpenElsewhere()) std::cout << "open-elsewhere" << std::endl;
  // std::endl flushes, so a parent reading through a pipe gets the line at once.
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    // Matches only at position 0: "add pc1" passes "pc1", "add " an empty host.
    if (line.rfind("add ", 0) == 0) {
      const bool added = form.AddEntry(QString::fromStdString(line.substr(4)), QString::fromUtf8("Büro"),
                                       "00-11-22-33-44-55");
      std::cout << (added ? "added" : "not-added") << std::endl;
    } else if (line == "count") {
      std::cout << "count " << form.List().Count() << std::endl;
    } else if (line == "close") {
      const bool closed = form.close();  // may show a box first
      std::cout << "closed " << (closed ? 1 : 0) << std::endl;
      return 0;
    }
  }
  // Locals die in reverse order, so boxes outlives form.
  return 0;
}
