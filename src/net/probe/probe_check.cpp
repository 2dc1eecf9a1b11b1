// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/probe/probe_check.h"

#include <algorithm>

namespace {

// Converts checks to their text form and back with one shared set of constants, and reduces a plan
// to distinct checks before it is probed.
constexpr std::string_view kIcmpWord = "icmp";
constexpr std::string_view kTcpPrefix = "tcp:";
constexpr int kLargestPort = 65535;

}  // namespace

std::string CheckText(const Check& check) {
  if (check.kind == Check::Kind::Icmp) return std::string(kIcmpWord);
  return std::string(kTcpPrefix) + std::to_string(check.port);
}

std::optional<Check> ParseCheck(std::string_view word) {
  if (word == kIcmpWord) return Check::Icmp();
  if (!word.starts_with(kTcpPrefix)) return std::nullopt;
  const std::string_view digits = word.substr(kTcpPrefix.size());
  // At most five digits, the first no zero: "tcp:022" and "tcp:+22" are
  // refused rather than read as 22.
  if (digits.empty() || digits.size() > 5 || digits.front() == '0' ||
      !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int port = 0;
  for (char c : digits) port = port * 10 + (c - '0');
  // Must come before the cast: "tcp:70000" passes the digit test, and 70000 would wrap to port
  // 4464 in 16 bits.
  if (port > kLargestPort) return std::nullopt;
  return Check::Tcp(static_cast<std::uint16_t>(port));
}

CheckPlan DistinctChecks(const CheckPlan& plan) {
  CheckPlan distinct;
  for (const Check& check : plan)
    if (std::ranges::find(distinct, check) == distinct.end()) distinct.push_back(check);
  // ProbePipeline::Probe settles an address only through its checks, so one with an empty plan
  // would end without a result.
  if (distinct.empty()) distinct.push_back(Check::Icmp());
  return distinct;
}
