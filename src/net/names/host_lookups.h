// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Many host texts resolved at once, off the calling thread.
//
// Each host goes through LookupIPv4 exactly as a single probe takes it
// ("LOCALHOST", an address literal, or the resolver), on threads of its
// own, up to kMaxLookupThreads at a time. So a slow or dead name server
// costs about one lookup time for all the names together instead of one
// per name, and the caller never waits on the resolver.
//
// The resolver cannot be interrupted. Cancelling (or destroying the
// HostLookups) only stops lookups that have not begun and any further
// report; threads still inside the resolver finish there on their own,
// holding nothing of the caller's.

#include "net/base/errors.h"
#include "net/names/host_to_address.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct HostLookupResult {
  std::optional<IPv4Bytes> address;  // nothing when the lookup failed
  ErrorCode error;                   // then why
};

class HostLookups {
public:
  // Lookups one thread does one after another once every thread is busy:
  // beyond this many names, a dead name server costs one lookup time more
  // for each further kMaxLookupThreads of them.
  static constexpr std::size_t kMaxLookupThreads = 64;

  // Called once per host with its position in `hosts`, in any order, from a
  // lookup thread; never two at a time, never after Cancel() has returned.
  using Report = std::function<void(std::size_t index, const HostLookupResult& result)>;
  // The lookup of one host: its address, or an exception with the message
  // (LookupIPv4 unless a test gives another).
  using Lookup = std::function<IPv4Bytes(const std::string& host)>;

  // Starts at once. What needs no resolver (AnsweredWithoutResolver: most
  // address literals, "LOCALHOST") is answered before the constructor
  // returns, on the calling thread.
  HostLookups(std::vector<std::string> hosts, Report report, Lookup lookup = LookupIPv4);
  ~HostLookups();  // cancels
  HostLookups(const HostLookups&) = delete;
  HostLookups& operator=(const HostLookups&) = delete;

  void Cancel();

private:
  struct State;
  // One lookup thread's work: waiting hosts until none is left or cancelled.
  static void LookUpWaiting(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};
