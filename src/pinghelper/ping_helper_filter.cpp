// SPDX-License-Identifier: GPL-3.0-or-later
#include "pinghelper/ping_helper_filter.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#if (defined(__x86_64__) || defined(__aarch64__)) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define KELVANO_HELPER_FILTER 1
#endif

#ifdef KELVANO_HELPER_FILTER
namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#else
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#endif

// What a call's argument must be for the call to pass.
enum class Check {
  Any,
  Equals,       // the argument is `value`
  OnlyBits,     // no bits but those of `value`
  WithoutBits,  // none of the bits of `value`
};

struct Allowed {
  long call;
  Check check = Check::Any;
  unsigned argument = 0;
  std::uint32_t value = 0;
};

// The calls serving the program takes (ping_helper_filter.h says why each).
// Arguments are compared in their low 32 bits, all the kernel reads of the
// int and flag arguments checked here.
std::vector<Allowed> AllowedCalls(int control) {
  const auto descriptor = static_cast<std::uint32_t>(control);
  return {
#ifdef __NR_poll
      {__NR_poll},
#endif
      {__NR_ppoll},
      {__NR_clock_gettime},
      {__NR_gettimeofday},
      {__NR_getppid},
      {__NR_recvfrom},
      {__NR_sendto, Check::OnlyBits, 3, MSG_DONTWAIT | MSG_NOSIGNAL},
      {__NR_sendmsg, Check::Equals, 0, descriptor},
      {__NR_socketpair, Check::Equals, 0, AF_UNIX},
      {__NR_shutdown},
      {__NR_close},
      {__NR_brk},
      {__NR_mmap, Check::WithoutBits, 2, PROT_EXEC},
      {__NR_mprotect, Check::WithoutBits, 2, PROT_EXEC},
      {__NR_munmap},
      {__NR_mremap},
      {__NR_madvise},
      {__NR_write, Check::Equals, 0, STDERR_FILENO},
      {__NR_sigaltstack},
      {__NR_getpid},
      {__NR_gettid},
      {__NR_exit},
      {__NR_exit_group},
      {__NR_rt_sigreturn},
      {__NR_restart_syscall},
  };
}

// The program is laid out first, with jumps to the three verdicts at its
// end still symbolic, then those jumps are resolved.
enum class Verdict : std::uint8_t { Deny, Allow, Kill };

struct Jump {
  bool toVerdict = false;
  Verdict verdict = Verdict::Deny;
  std::uint8_t skip = 0;  // when not to a verdict
};

struct Step {
  sock_filter code;
  Jump ifTrue, ifFalse;
};

constexpr Jump Skip(std::uint8_t n) { return {false, Verdict::Deny, n}; }
constexpr Jump To(Verdict verdict) { return {true, verdict, 0}; }

Step Load(std::uint32_t offset) { return {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset), {}, {}}; }
Step Test(std::uint16_t op, std::uint32_t value, Jump ifTrue, Jump ifFalse) {
  return {BPF_JUMP(BPF_JMP | op | BPF_K, value, 0, 0), ifTrue, ifFalse};
}

std::uint32_t ArgumentOffset(unsigned argument) {
  return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + argument * sizeof(std::uint64_t));
}

std::vector<Step> Lay(int control) {
  std::vector<Step> steps = {
      Load(offsetof(seccomp_data, arch)),
      Test(BPF_JEQ, kArch, Skip(0), To(Verdict::Kill)),
      Load(offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
      // x32 numbers name the same calls by other numbers.
      Test(BPF_JGE, __X32_SYSCALL_BIT, To(Verdict::Kill), Skip(0)),
#endif
  };
  for (const Allowed& allowed : AllowedCalls(control)) {
    const auto call = static_cast<std::uint32_t>(allowed.call);
    if (allowed.check == Check::Any) {
      steps.push_back(Test(BPF_JEQ, call, To(Verdict::Allow), Skip(0)));
      continue;
    }
    // The argument replaces the call number, so both ends of the check
    // reach a verdict.
    steps.push_back(Test(BPF_JEQ, call, Skip(0), Skip(2)));
    steps.push_back(Load(ArgumentOffset(allowed.argument)));
    switch (allowed.check) {
      case Check::Equals:
        steps.push_back(Test(BPF_JEQ, allowed.value, To(Verdict::Allow), To(Verdict::Deny)));
        break;
      case Check::OnlyBits:
        steps.push_back(Test(BPF_JSET, ~allowed.value, To(Verdict::Deny), To(Verdict::Allow)));
        break;
      case Check::WithoutBits:
        steps.push_back(Test(BPF_JSET, allowed.value, To(Verdict::Deny), To(Verdict::Allow)));
        break;
      case Check::Any:
        break;
    }
  }
  return steps;
}

// False when a jump is too long for the 8 bits it has.
bool Resolve(const std::vector<Step>& steps, std::vector<sock_filter>& program) {
  const std::size_t verdicts = steps.size();  // Deny, Allow, Kill follow in this order
  program.clear();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    sock_filter code = steps[i].code;
    for (auto [jump, field] : {std::pair{steps[i].ifTrue, &code.jt}, std::pair{steps[i].ifFalse, &code.jf}}) {
      const std::size_t target =
          jump.toVerdict ? verdicts + static_cast<std::size_t>(jump.verdict) : i + 1 + jump.skip;
      const std::size_t distance = target - (i + 1);
      if (distance > 0xFF) return false;
      *field = static_cast<std::uint8_t>(distance);
    }
    program.push_back(code);
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  return true;
}

}  // namespace

bool RestrictToServingCalls(int controlDescriptor) {
  std::vector<sock_filter> program;
  if (!Resolve(Lay(controlDescriptor), program)) {
    errno = E2BIG;
    return false;
  }
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

#else

bool RestrictToServingCalls(int) {
  // No filter for this architecture; the capability is gone all the same.
  return true;
}

#endif
