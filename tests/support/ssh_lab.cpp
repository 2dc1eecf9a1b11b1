// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ssh_lab.h"

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// Builds a disposable OpenSSH setup from one temporary folder and tears it down again. The
// constructor fills that folder with a client home (key, empty known_hosts, config); each
// StartSshd then adds a server folder, authorizes the client's key there and appends the server's
// host key to the client's known_hosts. ClientCommand and ClientEnvironment wrap a program so that
// it sees this client home, and RunInner uses both to rerun the test binary as a client.
// Namespaces must exist before StartSshd is given one, and RecordingCommand's result goes into
// keyOptions before the server starts.
constexpr char kSshd[] = "/usr/sbin/sshd";

// A file that does not exist reads as empty text, which StartSshd's wait loop and Recorded() both
// rely on.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates the file but not its folder, so callers make the folder first.
void WriteWhole(const std::string& path, const std::string& text, bool append = false) {
  std::ofstream out(path, append ? std::ios::app : std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Looks up the password database rather than $HOME, because ssh finds its files that way. Empty
// when the user has no entry there.
std::string UserHome() {
  const passwd* user = getpwuid(getuid());
  return user && user->pw_dir ? user->pw_dir : "";
}

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The first match wins, empty PATH entries are skipped, and the result is empty when no folder has
// the program.
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && Executable(folder + "/" + name)) return folder + "/" + name;
  return {};
}

}  // namespace

std::string SshLab::SkipReason() {
  if (auto why = NetnsLab::SkipReason(); !why.empty()) return why;
  if (!Executable(kSshd)) return "OpenSSH's server (openssh-server, /usr/sbin/sshd) is not installed";
  if (OnPath("ssh").empty() || OnPath("ssh-keygen").empty()) return "OpenSSH's client (ssh, ssh-keygen) is missing";
  if (OnPath("unshare").empty()) return "unshare (util-linux) is missing";
  const std::string home = UserHome();
  // The client's home is bind-mounted over this folder, so it has to exist already and must not be
  // the root of the whole tree.
  if (home.empty() || home == "/" || !std::filesystem::is_directory(home))
    return "the user's home (" + home + ") is no folder a test home can be mounted over";
  return {};
}

SshLab::SshLab() : lab_(std::make_unique<NetnsLab>()), userHome_(UserHome()) {
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char name[] = "/tmp/kvt-ssh-XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
  folder_ = name;
  // sshd runs the forced commands as this user, who must reach the files.
  chmod(folder_.c_str(), 0755);
  home_ = folder_ + "/home";
  std::filesystem::create_directories(home_ + "/.ssh");
  chmod((home_ + "/.ssh").c_str(), 0700);
  clientKey_ = NewKey(home_ + "/.ssh/id_ed25519");
  // With StrictHostKeyChecking on, ssh refuses every host until StartSshd appends its key here.
  WriteWhole(home_ + "/.ssh/known_hosts", "");
  // Absolute paths: the same inside the client's mount namespace and here.
  WriteWhole(home_ + "/.ssh/config",
             "Host *\n"
             "  IdentityFile " + home_ + "/.ssh/id_ed25519\n"
             "  IdentitiesOnly yes\n"
             "  IdentityAgent none\n"
             "  UserKnownHostsFile " + home_ + "/.ssh/known_hosts\n"
             "  GlobalKnownHostsFile /dev/null\n"
             "  StrictHostKeyChecking yes\n"
             "  UpdateHostKeys no\n"
             "  ControlMaster no\n"
             "  ControlPath none\n"
             "  PasswordAuthentication no\n"
             "  KbdInteractiveAuthentication no\n"
             // The post-quantum default costs a busy test machine most of a
             // second per connection; the tests are about what runs.
             "  KexAlgorithms curve25519-sha256\n");
}

SshLab::~SshLab() {
  // The namespaces, and every sshd and program inside, go first; then the
  // files they used.
  lab_.reset();
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// The path stands in single quotes in the command, so it must not contain one. The line ending is
// stripped because StartSshd puts the key inside lines of its own.
std::string SshLab::NewKey(const std::string& path) {
  NetnsLab::Host("ssh-keygen -q -t ed25519 -N '' -C kelvano-test -f '" + path + "'");
  std::string line = ReadWhole(path + ".pub");
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

SshLab::RelayNetworks SshLab::MakeRelayNetworks() {
  const std::vector<std::string> names = {std::string(kRelayAddress) + " " + kRelayName,
                                          std::string(kFarAddress) + " " + kFarName};
  RelayNetworks n;
  n.home = lab_->AddHost("home", names);
  n.relay = lab_->AddHost("relay", names);
  n.far = lab_->AddHost("far", names);
  lab_->Link(n.home, std::string(kHomeAddress) + "/24", n.relay, std::string(kRelayAddress) + "/24");
  lab_->Link(n.relay, std::string(kRelayFarAddress) + "/24", n.far, std::string(kFarAddress) + "/24");
  lab_->Run(n.relay, "sysctl -qw net.ipv4.ip_forward=0");
  // The far computer answers its own network only; home has no route there.
  return n;
}

void SshLab::StartSshd(const Sshd& sshd) {
  // RecordingCommand advances the same counter, so numbers can skip: a script made before the
  // first server is record1.sh, and that server's folder is sshd2.
  const std::string dir = folder_ + "/sshd" + std::to_string(++sshds_);
  std::filesystem::create_directories(dir);
  const std::string hostKey = NewKey(dir + "/host_key");
  // To have the client refused, a freshly made key is authorized in place of the client's own.
  const std::string key = sshd.refuseClientKey ? NewKey(dir + "/other_key") : clientKey_;
  WriteWhole(dir + "/authorized_keys", (sshd.keyOptions.empty() ? "" : sshd.keyOptions + " ") + key + "\n");
  // StrictModes is off because sshd would otherwise judge the owner and mode of each folder above
  // authorized_keys, and this one lies below /tmp.
  WriteWhole(dir + "/sshd_config",
             "ListenAddress " + sshd.address + ":" + std::to_string(sshd.port) + "\n"
             "HostKey " + dir + "/host_key\n"
             "PidFile none\n"
             "AuthorizedKeysFile " + dir + "/authorized_keys\n"
             "StrictModes no\n"
             "UsePAM no\n"
             "PermitRootLogin prohibit-password\n"
             "PubkeyAuthentication yes\n"
             "PasswordAuthentication no\n"
             "KbdInteractiveAuthentication no\n"
             "AllowTcpForwarding yes\n"
             "X11Forwarding no\n"
             "PrintMotd no\n"
             "PrintLastLog no\n"
             "PermitUserEnvironment no\n"
             "LogLevel VERBOSE\n");
  const std::string log = dir + "/sshd.log";
  // The server's user gets a home of the test's too: its sessions start
  // there, and nothing they read or write (a shell's startup file, ~/.ssh/rc,
  // a list file in the working folder) is the real user's.
  std::filesystem::create_directories(dir + "/home");
  // The words after the script become $0 to $4: sshd, its config, the log, the session home and
  // the user's home. sshd needs an absolute path because it re-executes itself; -D keeps it in the
  // foreground and -e sends its messages to the log. If a mount fails, sshd is not started and the
  // loop below runs to its limit.
  lab_->Spawn(sshd.ns, {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                        "mount -t tmpfs -o mode=0755 kelvano-test-run /run && mkdir -m 0755 /run/sshd && "
                        "mount --bind \"$3\" \"$4\" && exec \"$0\" -D -e -f \"$1\" 2>>\"$2\"",
                        kSshd, dir + "/sshd_config", log, dir + "/home", userHome_});
  std::string hostLine;
  // A public key line is "type key comment"; known_hosts gets the first two fields, so the comment
  // is cut off.
  std::string keyType = hostKey.substr(0, hostKey.find(' '));
  std::string keyRest = hostKey.substr(hostKey.find(' ') + 1);
  keyRest = keyRest.substr(0, keyRest.find(' '));
  // known_hosts names a host at another port than 22 as [host]:port.
  auto known = [&sshd](const std::string& name) {
    // With port 2222, "relay-gw" becomes "[relay-gw]:2222".
    return sshd.port == 22 ? name : "[" + name + "]:" + std::to_string(sshd.port);
  };
  for (const auto& name : sshd.names) hostLine += known(name) + ",";
  if (sshd.knownToClient)
    WriteWhole(home_ + "/.ssh/known_hosts", hostLine + known(sshd.address) + " " + keyType + " " + keyRest + "\n", true);
  // Bounded: sshd says so as soon as it listens, or ends with its reason.
  for (int wait = 0; wait < 1000; ++wait) {
    const std::string said = ReadWhole(log);
    if (said.find("Server listening on") != std::string::npos) return;
    if (said.find("fatal") != std::string::npos) throw std::runtime_error("sshd did not start: " + said);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("sshd did not start within 10 s: " + ReadWhole(log));
}

// The single-quoted recordFile must not contain a single quote. printf's %s keeps backslashes in
// the command as they are, and a command with a line break in it is recorded as several lines.
std::string SshLab::RecordingCommand(const std::string& recordFile, const std::string& thenRun) {
  const std::string script = folder_ + "/record" + std::to_string(++sshds_) + ".sh";
  WriteWhole(script, "#!/bin/sh\nprintf '%s\\n' \"$SSH_ORIGINAL_COMMAND\" >>'" + recordFile + "'\n" +
                         (thenRun.empty() ? "" : thenRun + "\n"));
  chmod(script.c_str(), 0755);
  return "command=\"" + script + "\"";
}

std::vector<std::string> SshLab::Recorded(const std::string& recordFile) {
  std::vector<std::string> lines;
  std::stringstream text(ReadWhole(recordFile));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// ssh keeps the first value it finds for most options, so lines added here cannot override those
// the constructor set, such as StrictHostKeyChecking. Text without a trailing newline would run
// into the next addition.
void SshLab::AddClientConfig(const std::string& lines) { WriteWhole(home_ + "/.ssh/config", lines, true); }

// The shell gets home_ as $0 and userHome_ as $1; shift drops $1, so "$@" is exactly argv. If the
// mount fails, the program does not run.
std::vector<std::string> SshLab::ClientCommand(const std::vector<std::string>& argv) const {
  std::vector<std::string> full = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                   "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"", home_, userHome_};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

// XDG_CONFIG_HOME has to match the folder WriteNetworks writes to.
std::map<std::string, std::string> SshLab::ClientEnvironment(const std::string& locale) const {
  return {{"HOME", home_},          {"XDG_CONFIG_HOME", home_ + "/.config"},
          {"SSH_AUTH_SOCK", ""},    {"LANG", locale},
          {"LC_ALL", locale},       {"LANGUAGE", ""}};
}

// Replaces what an earlier call wrote.
void SshLab::WriteNetworks(const std::string& text) {
  std::filesystem::create_directories(home_ + "/.config/kelvano");
  WriteWhole(home_ + "/.config/kelvano/networks.ini", text);
}

NetnsLab::Result SshLab::RunInner(const std::string& ns, const std::string& innerTest, int seconds,
                                  const std::map<std::string, std::string>& environment) {
  // Resolved here, since in the started process /proc/self/exe would name unshare or the shell
  // instead.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto env = ClientEnvironment();
  env["KELVANO_SSH_LAB"] = folder_;
  // Applied last, so the caller's values win over the client defaults.
  for (const auto& [name, value] : environment) env[name] = value;
  return lab_->Exec(ns, ClientCommand({self, "--gtest_filter=" + innerTest, "--gtest_also_run_disabled_tests"}),
                    seconds, env);
}

std::string SshLab::InnerFolder() {
  const char* folder = std::getenv("KELVANO_SSH_LAB");
  return folder ? folder : "";
}

void SshLab::BecomeClient() const {
  // The order matters: first a namespace of its own, then private propagation for every mount in
  // it, then the bind mount. Without the second step the bind could spread back to the machine
  // where mounts are shared. The chain stops at the first failure, so errno belongs to that call.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(home_.c_str(), userHome_.c_str(), nullptr, MS_BIND, nullptr) != 0)
    throw std::runtime_error("cannot mount the client's home over " + userHome_ + ": " + std::strerror(errno));
}
