// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/base/child_process.h"

#include "net/base/descriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How long a child ended early has between SIGTERM and SIGKILL.
constexpr std::chrono::milliseconds kGraceTime{500};
// Without a pidfd (a kernel before 5.3), how often a child is asked
// whether it has ended.
constexpr std::chrono::milliseconds kExitPollInterval{20};

// One pipe seen from the parent: `ours` is the end read here, `theirs` the end written to by a
// child or by the signal handler.
struct Pipe {
  Descriptor ours;
  Descriptor theirs;
};

// Both ends are close-on-exec, so no child inherits another's write end and holds that pipe open.
// Only `ours` is non-blocking, because the children expect ordinary blocking output.
std::optional<Pipe> MakePipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  Pipe made{Descriptor(ends[0]), Descriptor(ends[1])};
  fcntl(made.ours.Get(), F_SETFL, O_NONBLOCK);
  return made;
}

// The caller's environment with `overrides` set on top of it.
std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
  // The map holds the latest entry per name, `names` the order of first appearance. With LANG=de
  // and PATH=/bin in the environment and LANG=C as override, the result is LANG=C, PATH=/bin:
  // replaced in place, never listed twice.
  std::map<std::string, std::string> byName;
  std::vector<std::string> names;
  auto set = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('='));
    if (byName.emplace(name, entry).second) {
      names.push_back(name);
    } else {
      byName[name] = entry;
    }
  };
  for (char** entry = environ; entry && *entry; ++entry) set(*entry);
  for (const auto& entry : overrides) set(entry);
  std::vector<std::string> all;
  all.reserve(names.size());
  for (const auto& name : names) all.push_back(byName[name]);
  return all;
}

// The pointers lead into `words` itself, which must stay alive and unchanged until the spawn call
// has returned. The closing null ends the array, as exec requires.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A `pid` of 0 means the program never started; the run loop then passes the child over.
struct Child {
  pid_t pid = 0;
  Descriptor exitWatch;  // a pidfd, readable once the child has ended
  Descriptor output, errors;
  std::optional<Clock::time_point> deadline;
  std::optional<Clock::time_point> killAt;  // after SIGTERM: when SIGKILL follows
  bool reaped = false;
};

// Spawns one program and fills `child` for the run loop. On failure the error number goes to
// `startError` and `pid` stays 0, so the other programs of the run are not affected.
void Start(const ChildProgram& program, const ChildRunOptions& options, Child& child, ChildResult& result) {
  if (program.arguments.empty()) {
    result.startError = EINVAL;
    return;
  }
  std::optional<Pipe> output, errors;
  if (!options.inheritOutput) {
    output = MakePipe();
    errors = MakePipe();
    if (!output || !errors) {
      result.startError = errno;
      return;
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // With /dev/null as its input, a child that reads gets end of file at once instead of waiting on
  // the caller's terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (output) {
    posix_spawn_file_actions_adddup2(&actions, output->theirs.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors->theirs.Get(), STDERR_FILENO);
  }
  // The caller may block or ignore signals for its own handling of them (the
  // window's end of session does); the child starts clean.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Group 0 makes the child leader of a new process group numbered like its pid. The kill(-pid)
  // calls rely on this to reach whatever the child itself has started.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> arguments = program.arguments;
  std::vector<std::string> environment = Environment(program.environment);
  auto argv = Pointers(arguments);
  auto envp = Pointers(environment);
  const int spawned = posix_spawnp(&child.pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns its error number instead of setting errno.
  if (spawned != 0) {
    result.startError = spawned;
    child.pid = 0;
    return;
  }
  // Provisional: EndEarly() overwrites it with its reason, and Reap() turns it into Signalled if a
  // signal ended the child.
  result.end = ChildResult::End::Exited;
  // Only our ends are kept. The child's ends close here with the local pipes; left open, they
  // would keep Drain() from ever seeing the end of the output.
  if (output) {
    child.output = std::move(output->ours);
    child.errors = std::move(errors->ours);
  }
  child.exitWatch.Reset(static_cast<int>(syscall(SYS_pidfd_open, child.pid, 0)));
  if (options.timeLimit.count() > 0) child.deadline = Clock::now() + options.timeLimit;
}

// Reads what `from` holds now; closes it at its end.
void Drain(Descriptor& from, std::string& into, std::size_t kept) {
  char buffer[4096];
  while (from) {
    const ssize_t n = read(from.Get(), buffer, sizeof buffer);
    if (n > 0) {
      // Output beyond `kept` is read and thrown away, so that a talkative child never blocks on a
      // full pipe. With 5000 kept and two reads of 4096 bytes, the first is stored whole and the
      // second gives 904.
      const std::size_t room = kept > into.size() ? kept - into.size() : 0;
      into.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // EAGAIN only means that the pipe is empty for now, so it stays open for the next poll; end
      // of file or another error closes it.
      if (n == 0 || errno != EAGAIN) from.Reset();
      return;
    }
  }
}

// Collects the child's exit status if it has ended. Without `wait` it returns at once for a child
// still running, so the loop can call it on every turn.
void Reap(Child& child, ChildResult& result, std::size_t kept, bool wait) {
  int status = 0;
  pid_t ended;
  do ended = waitpid(child.pid, &status, wait ? 0 : WNOHANG);
  while (ended < 0 && errno == EINTR);
  if (ended == 0) return;
  child.reaped = true;
  child.exitWatch.Reset();
  // A child ended early keeps TimedOut or Stopped, although its status would show the signal that
  // we sent.
  if (result.end == ChildResult::End::Exited) {
    if (WIFSIGNALED(status)) {
      result.end = ChildResult::End::Signalled;
      result.signal = WTERMSIG(status);
    } else {
      result.exitStatus = WEXITSTATUS(status);
    }
  }
  // What it wrote before it ended is in the pipes now; anything it left
  // running in the background may keep them open, and is not waited for.
  Drain(child.output, result.output, kept);
  Drain(child.errors, result.errors, kept);
  child.output.Reset();
  child.errors.Reset();
  // The leader has gone, but members of its group may have outlived SIGTERM. After an early end
  // they are killed too, without the rest of the grace time.
  if (child.killAt) kill(-child.pid, SIGKILL);
}

// The first reason wins: once `killAt` is set, later calls change neither the result nor the time
// of SIGKILL.
void EndEarly(Child& child, ChildResult& result, ChildResult::End why, Clock::time_point now) {
  if (child.killAt) return;
  result.end = why;
  kill(-child.pid, SIGTERM);
  child.killAt = now + kGraceTime;
}

// The caller's signals, while a run with endOnCallerSignals lasts: the
// handler only writes the signal's number into a pipe the run polls.
constexpr int kCallerSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t callerSignalPipe = -1;

// write() may be called in a signal handler, and errno is put back because the interrupted code
// may be about to look at it.
void NoteCallerSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (callerSignalPipe >= 0) (void)!write(callerSignalPipe, &number, 1);
  errno = saved;
}

class CallerSignals {
public:
  CallerSignals() {
    pipe_ = MakePipe();
    if (!pipe_) return;
    // A full pipe must not block the handler, so its end is non-blocking as well.
    fcntl(pipe_->theirs.Get(), F_SETFL, O_NONBLOCK);
    callerSignalPipe = pipe_->theirs.Get();
    struct sigaction action {};
    action.sa_handler = NoteCallerSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t k = 0; k < std::size(kCallerSignals); ++k) sigaction(kCallerSignals[k], &action, &previous_[k]);
  }
  // The old handlers come back before the pipe number is cleared, and the pipe itself closes last,
  // as a member. A signal arriving in between never writes to a closed descriptor.
  ~CallerSignals() {
    if (!pipe_) return;
    for (std::size_t k = 0; k < std::size(kCallerSignals); ++k) sigaction(kCallerSignals[k], &previous_[k], nullptr);
    callerSignalPipe = -1;
  }
  CallerSignals(const CallerSignals&) = delete;
  CallerSignals& operator=(const CallerSignals&) = delete;

  int Descriptor() const { return pipe_ ? pipe_->ours.Get() : -1; }
  // The first signal that came, once one has; 0 before.
  int Received() {
    unsigned char number = 0;
    while (pipe_ && received_ == 0 && read(pipe_->ours.Get(), &number, 1) == 1) received_ = number;
    return received_;
  }

private:
  std::optional<Pipe> pipe_;
  struct sigaction previous_[std::size(kCallerSignals)] {};
  int received_ = 0;
};

}  // namespace

// Finds the first line that is not blank, without trailing blanks or carriage return but with its
// leading ones. From "\r\n  \nno route \nbye" it skips two lines and returns "no route". Empty
// when there is no such line.
std::string ChildResult::FirstErrorLine() const {
  std::size_t start = 0;
  while (start < errors.size()) {
    std::size_t end = errors.find('\n', start);
    if (end == std::string::npos) end = errors.size();
    std::string line = errors.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) return line;
    start = end + 1;
  }
  return {};
}

// Runs all programs side by side on the calling thread and returns when each has ended, with
// results in the order of `programs`. One poll loop serves exits, output, deadlines and stop
// requests. `children` must not be resized meanwhile, since `owners` points into it.
std::vector<ChildResult> RunChildPrograms(const std::vector<ChildProgram>& programs, const ChildRunOptions& options) {
  std::vector<ChildResult> results(programs.size());
  std::vector<Child> children(programs.size());
  // Before the first child starts, so that no signal finds it without us.
  std::optional<CallerSignals> callerSignals;
  if (options.endOnCallerSignals) callerSignals.emplace();
  for (std::size_t i = 0; i < programs.size(); ++i) Start(programs[i], options, children[i], results[i]);

  // A stop request wakes the poll below at once.
  Descriptor stopEvent(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  auto wake = [fd = stopEvent.Get()] {
    const std::uint64_t one = 1;
    (void)!write(fd, &one, sizeof one);
  };
  // Declared after `stopEvent` and so destroyed before it: the callback, which runs on the thread
  // requesting the stop, is gone before its descriptor closes.
  std::optional<std::stop_callback<decltype(wake)>> onStop;
  if (options.stop.stop_possible() && stopEvent) onStop.emplace(options.stop, wake);

  auto running = [&](const Child& child) { return child.pid > 0 && !child.reaped; };
  while (std::any_of(children.begin(), children.end(), running)) {
    const auto now = Clock::now();
    const int callerSignal = callerSignals ? callerSignals->Received() : 0;
    const bool stopping = options.stop.stop_requested() || callerSignal != 0;
    std::optional<Clock::time_point> wakeAt;
    auto wakeBy = [&](Clock::time_point at) { wakeAt = wakeAt ? std::min(*wakeAt, at) : at; };

    std::vector<pollfd> waits;
    std::vector<std::pair<std::size_t, Descriptor*>> owners;
    for (std::size_t i = 0; i < children.size(); ++i) {
      Child& child = children[i];
      if (!running(child)) continue;
      // Must come before EndEarly(), which sets `killAt`. A child already being ended for its time
      // limit gets no caller signal noted.
      if (stopping && !child.killAt) results[i].callerSignal = callerSignal;
      if (stopping) EndEarly(child, results[i], ChildResult::End::Stopped, now);
      if (child.deadline && now >= *child.deadline) EndEarly(child, results[i], ChildResult::End::TimedOut, now);
      if (child.killAt && now >= *child.killAt) kill(-child.pid, SIGKILL);
      if (child.killAt && now < *child.killAt) wakeBy(*child.killAt);
      // Once SIGTERM is sent the deadline no longer matters; left in, a past one would make every
      // poll return at once.
      if (!child.killAt && child.deadline) wakeBy(*child.deadline);
      if (!child.exitWatch) wakeBy(now + kExitPollInterval);
      // `waits` and `owners` grow in step, so waits[w] belongs to owners[w]. The stop and signal
      // entries are added behind them and have no owner.
      for (Descriptor* d : {&child.exitWatch, &child.output, &child.errors}) {
        if (!*d) continue;
        waits.push_back({d->Get(), POLLIN, 0});
        owners.emplace_back(i, d);
      }
    }
    // Nothing reads the event back, so it stays readable after a stop. Polling it during the grace
    // time would make the loop spin.
    if (stopEvent && !stopping) waits.push_back({stopEvent.Get(), POLLIN, 0});
    if (callerSignals && !stopping && callerSignals->Descriptor() >= 0)
      waits.push_back({callerSignals->Descriptor(), POLLIN, 0});

    int timeoutMs = -1;
    if (wakeAt) {
      // Rounded up: 0.4 ms left becomes 1 ms, where 0 would have poll return repeatedly before the
      // time is reached.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - Clock::now());
      timeoutMs = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    // An interrupted poll is no failure; the turn goes on and looks for ended children.
    if (poll(waits.data(), waits.size(), timeoutMs) < 0 && errno != EINTR) break;

    for (std::size_t w = 0; w < owners.size(); ++w) {
      if (waits[w].revents == 0) continue;
      auto [i, d] = owners[w];
      if (d == &children[i].output) Drain(*d, results[i].output, options.keptOutputBytes);
      if (d == &children[i].errors) Drain(*d, results[i].errors, options.keptOutputBytes);
    }
    // Asked on every turn, whatever poll reported, which also covers children without a pidfd.
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (running(children[i])) Reap(children[i], results[i], options.keptOutputBytes, false);
    }
  }
  // Only when poll itself failed can a child still be running here.
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!running(children[i])) continue;
    EndEarly(children[i], results[i], ChildResult::End::Stopped, Clock::now());
    // No grace time here, as no loop is left to keep it. After SIGKILL the blocking Reap() leaves
    // no zombie behind.
    kill(-children[i].pid, SIGKILL);
    Reap(children[i], results[i], options.keptOutputBytes, true);
  }
  return results;
}

ChildResult RunChildProgram(const ChildProgram& program, const ChildRunOptions& options) {
  return RunChildPrograms({program}, options).front();
}
