// SPDX-License-Identifier: GPL-3.0-or-later
// Runs HostToAddress (or one UdpSender send) for a host text and prints the
// outcome. Tests start it inside a network namespace, where name lookups
// read only the namespace's own hosts file.
//
//   kelvano_resolve HOST             -> "OK <address>" or the error
//   kelvano_resolve --send HOST PORT -> "SENT" or the error, then
//                                       "SOCKETS <open socket count>"
//   kelvano_resolve --lookups HOST...-> through HostLookups, as the window's
//                                       refresh looks its hosts up: per HOST
//                                       "<address>" or "error <message>"
//
// HOST may carry %XX escapes, so a test can pass bytes such as NUL that a
// command line cannot hold. Errors print as "SocketError <code>" or
// "Error", followed by a line with the message.

#include "net/base/errors.h"
#include "net/names/host_lookups.h"
#include "net/names/host_to_address.h"
#include "net/wake/udp_sender.h"

#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

int OpenSocketCount() {
  int count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(fd.path(), ec);
    if (!ec && target.string().starts_with("socket:")) ++count;
  }
  return count;
}

int Report(const std::exception& error) {
  if (auto* socketError = dynamic_cast<const SocketError*>(&error))
    std::cout << "SocketError " << socketError->Code() << "\n";
  else
    std::cout << "Error\n";
  std::cout << error.what() << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    try {
      const std::string address = HostToAddress(Unescape(argv[1]));
      std::cout << "OK " << address << "\n";
      return 0;
    } catch (const std::exception& error) {
      return Report(error);
    }
  }
  if (argc == 4 && std::string(argv[1]) == "--send") {
    int rc = 0;
    UdpSender sender;
    sender.Host = Unescape(argv[2]);
    sender.Port = std::stoi(argv[3]);
    try {
      sender.SendDatagram(std::string(102, 'x'));
      std::cout << "SENT\n";
    } catch (const std::exception& error) {
      rc = Report(error);
    }
    std::cout << "SOCKETS " << OpenSocketCount() << "\n";
    return rc;
  }
  if (argc >= 3 && std::string(argv[1]) == "--lookups") {
    std::vector<std::string> hosts;
    for (int i = 2; i < argc; ++i) hosts.push_back(Unescape(argv[i]));
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::size_t, std::string> lines;
    HostLookups lookups(hosts, [&](std::size_t index, const HostLookupResult& result) {
      std::lock_guard lock(mutex);
      lines[index] = result.address ? FormatIPv4(*result.address) : "error " + MessageOf(result.error);
      changed.notify_all();
    });
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return lines.size() == hosts.size(); });
    for (const auto& [index, line] : lines) std::cout << line << "\n";
    return 0;
  }
  std::cerr << "usage: kelvano_resolve HOST | --send HOST PORT | --lookups HOST...\n";
  return 2;
}
