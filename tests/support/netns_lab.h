// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test hosts in network namespaces that a test makes and removes itself.
//
// Only root (or a process with CAP_SYS_ADMIN and CAP_NET_ADMIN) can make
// them; tests call SkipReason() first and GTEST_SKIP() with it when it is
// not empty. Addresses come from TEST-NET ranges (192.0.2.0/24,
// 198.18.0.0/15) and never leave the namespaces.
//
// Each namespace gets /etc/netns/<name>/{hosts,resolv.conf,nsswitch.conf}:
// a program started with Exec()/Spawn() (through `ip netns exec`) resolves
// names from that hosts file only, so an unknown name fails at once with
// "host not found" and no query leaves for the machine's resolver.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

class NetnsLab {
public:
  // Empty when namespaces can be made here; otherwise why not.
  static std::string SkipReason();

  NetnsLab();
  ~NetnsLab();  // stops spawned programs, removes namespaces and files
  NetnsLab(const NetnsLab&) = delete;
  NetnsLab& operator=(const NetnsLab&) = delete;

  // Makes a namespace with loopback up; returns its full name (unique per
  // process). `hostsLines` are extra lines for its hosts file.
  std::string AddHost(const std::string& shortName, const std::vector<std::string>& hostsLines = {});

  // Joins two namespaces with a veth pair; addresses in CIDR form
  // ("192.0.2.1/24"). Returns the two interface names.
  std::pair<std::string, std::string> Link(const std::string& nsA, const std::string& cidrA,
                                           const std::string& nsB, const std::string& cidrB);

  // Runs a shell command inside a namespace; throws std::runtime_error
  // (with the output) when it exits non-zero.
  std::string Run(const std::string& ns, const std::string& shellCommand);

  struct Result {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
  };
  // Runs a program inside a namespace (argv[0] is looked up in PATH) and
  // waits for it, at most timeoutSeconds (then it is killed, exitCode -1).
  Result Exec(const std::string& ns, const std::vector<std::string>& argv, int timeoutSeconds = 60,
              const std::map<std::string, std::string>& env = {});

  // Starts a program inside a namespace in the background; it is killed when
  // the lab is destroyed, or by Stop().
  pid_t Spawn(const std::string& ns, const std::vector<std::string>& argv,
              const std::map<std::string, std::string>& env = {});
  void Stop(pid_t pid);

  // Runs a shell command on the machine itself (ip, sysctl); throws on error.
  static std::string Host(const std::string& shellCommand);

private:
  std::string prefix_;
  std::vector<std::string> namespaces_;
  std::vector<pid_t> spawned_;
  int links_ = 0;
};

// While alive, the calling thread is inside the namespace: sockets it makes
// belong there (and stay there after the scope ends). Name lookups made
// inside still read the machine's resolver files, so only address literals
// belong in such a scope.
class NetnsScope {
public:
  explicit NetnsScope(const std::string& ns);
  ~NetnsScope();
  NetnsScope(const NetnsScope&) = delete;
  NetnsScope& operator=(const NetnsScope&) = delete;

private:
  int original_ = -1;
};

// Folder of the test's own helper programs (set by the build; falls back to
// the folder of the running test executable).
std::string TestToolPath(const std::string& toolName);
