// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/netns_lab.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

// Builds small test networks on one machine by driving the ip command through a shell, and runs
// programs inside them. Link needs both of its namespaces to exist, so AddHost comes first. Setup
// goes through Host, which throws on a non-zero exit; plain Capture serves where failure is
// tolerated or inspected. Exec and Spawn fork through StartInNamespace instead, which gives the
// child its own process group so that its descendants can be signalled with it. Namespaces and
// background pids are recorded as they appear, and the destructor works from those records.
struct CommandResult {
  int exitCode;
  std::string output;
};

// An exit code of -1 means that the shell could not be started or did not exit normally, for
// instance because a signal ended it.
CommandResult Capture(const std::string& shellCommand) {
  std::string command = shellCommand + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  std::string output;
  std::array<char, 4096> buffer;
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The pointers borrow from `strings`, which must outlive them unchanged. The closing null is how
// execvp finds the end of the list.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

pid_t StartInNamespace(const std::string& ns, const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env, int outputFd) {
  std::vector<std::string> full = {"ip", "netns", "exec", ns};
  full.insert(full.end(), argv.begin(), argv.end());
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Parent and child both set the group, since either may run first. With only one call, an
    // early kill(-pid) could find no such group.
    setpgid(0, 0);
    if (outputFd >= 0) {
      dup2(outputFd, STDOUT_FILENO);
      dup2(outputFd, STDERR_FILENO);
    }
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
    auto args = CStrings(full);
    execvp(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers inherited from the test process; 127 is the
    // shell's code for a command not found.
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

}  // namespace

std::string NetnsLab::SkipReason() {
  if (geteuid() != 0) return "network namespaces need root (CI runs as root)";
  if (Capture("command -v ip").exitCode != 0) return "the 'ip' command (iproute2) is missing";
  // Being root is not enough in some containers, so a throwaway namespace is really made and
  // deleted.
  std::string probe = "kvt-probe-" + std::to_string(getpid());
  auto made = Capture("ip netns add " + probe);
  if (made.exitCode != 0) return "cannot make a network namespace here: " + made.output;
  Capture("ip netns del " + probe);
  return {};
}

NetnsLab::NetnsLab() : prefix_("kvt" + std::to_string(getpid()) + "-") {}

NetnsLab::~NetnsLab() {
  for (pid_t pid : spawned_) {
    // The negative pid addresses the whole group; waitpid then reaps its leader.
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  for (const auto& ns : namespaces_) {
    // Killing what still runs inside lets the veth pairs go with the namespace.
    Capture("ip netns pids " + ns + " | xargs -r kill -9");
    Capture("ip netns del " + ns);
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all("/etc/netns/" + ns, ignored);
  }
}

std::string NetnsLab::Host(const std::string& shellCommand) {
  auto result = Capture(shellCommand);
  if (result.exitCode != 0)
    throw std::runtime_error("'" + shellCommand + "' failed: " + result.output);
  return result.output;
}

std::string NetnsLab::AddHost(const std::string& shortName, const std::vector<std::string>& hostsLines) {
  std::string ns = prefix_ + shortName;
  Capture("ip netns del " + ns);  // a leftover of a crashed run
  Host("ip netns add " + ns);
  // Recorded before the remaining steps, so that the destructor still removes the namespace if one
  // of them throws.
  namespaces_.push_back(ns);
  Host("ip -n " + ns + " link set lo up");

  std::string dir = "/etc/netns/" + ns;
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/hosts") << "127.0.0.1 localhost\n" << [&] {
    std::string lines;
    for (const auto& line : hostsLines) lines += line + "\n";
    return lines;
  }();
  std::ofstream(dir + "/resolv.conf") << "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
  // Lookups stop at the hosts file, and the resolv.conf above names only loopback.
  std::ofstream(dir + "/nsswitch.conf") << "hosts: files\n";
  return ns;
}

std::pair<std::string, std::string> NetnsLab::Link(const std::string& nsA, const std::string& cidrA,
                                                   const std::string& nsB, const std::string& cidrB) {
  ++links_;
  // Interface names must stay under 16 characters.
  std::string tag = std::to_string(getpid() % 100000) + "x" + std::to_string(links_);
  std::string a = "va" + tag, b = "vb" + tag;
  Host("ip link add " + a + " netns " + nsA + " type veth peer name " + b + " netns " + nsB);
  Host("ip -n " + nsA + " addr add " + cidrA + " dev " + a);
  Host("ip -n " + nsB + " addr add " + cidrB + " dev " + b);
  Host("ip -n " + nsA + " link set " + a + " up");
  Host("ip -n " + nsB + " link set " + b + " up");
  return {a, b};
}

std::string NetnsLab::Run(const std::string& ns, const std::string& shellCommand) {
  // Host passes this through an outer shell. Quoting keeps the command one argument, so its
  // variables and pipes are handled by the inner sh.
  return Host("ip netns exec " + ns + " sh -c " + Quote(shellCommand));
}

NetnsLab::Result NetnsLab::Exec(const std::string& ns, const std::vector<std::string>& argv, int timeoutSeconds,
                                const std::map<std::string, std::string>& env) {
  char path[] = "/tmp/kvt-out-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  // The open descriptor keeps the file alive without a name, so nothing is left in /tmp. Unlike a
  // pipe, a file does not fill up and block the program while the loop below only polls.
  unlink(path);
  pid_t pid = StartInNamespace(ns, argv, env, fd);

  Result result;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // A timeout leaves exitCode at -1, but what the program wrote until then is still returned.
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The child's writes moved the file offset it shares with this descriptor, so reading has to
  // start again from the beginning.
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
  close(fd);
  return result;
}

pid_t NetnsLab::Spawn(const std::string& ns, const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env) {
  pid_t pid = StartInNamespace(ns, argv, env, -1);
  spawned_.push_back(pid);
  return pid;
}

void NetnsLab::Stop(pid_t pid) {
  // Waits without a limit for the program to end, then forgets the pid so that the destructor does
  // not signal a number the system may have reused.
  kill(-pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::erase(spawned_, pid);
}

NetnsScope::NetnsScope(const std::string& ns) {
  // A network namespace belongs to a thread; /proc/self would show the main thread's.
  original_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  int target = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (original_ < 0 || target < 0 || setns(target, CLONE_NEWNET) != 0) {
    // Copied first, because close() may overwrite errno.
    std::string why = std::strerror(errno);
    if (target >= 0) close(target);
    throw std::runtime_error("cannot enter namespace " + ns + ": " + why);
  }
  close(target);
}

NetnsScope::~NetnsScope() {
  if (original_ >= 0) {
    // Acts on the calling thread, so the scope must end on the thread that opened it.
    setns(original_, CLONE_NEWNET);
    close(original_);
  }
}

std::string TestToolPath(const std::string& toolName) {
  if (const char* dir = std::getenv("KELVANO_TEST_TOOLS")) return std::string(dir) + "/" + toolName;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Test executables live in <build>/tests, like the tools.
  return (self.parent_path() / toolName).string();
}
