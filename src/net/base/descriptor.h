// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one owner of a descriptor, for every layer and for the ping helper
// (which is why it is all here, with nothing to link).
//
// How a descriptor is given back is chosen when it is taken:
// - a socket of the program (the wake senders, the ICMP socket) is shut down
//   for sending and then closed, both results ignored, as the program's
//   sockets have always been given back;
// - anything else (a file, a netlink socket, a channel to the ping helper,
//   a signalfd) is only closed.

#include <sys/socket.h>
#include <unistd.h>

class Descriptor {
public:
  enum class Ending { Close, ShutDownSendingThenClose };

  Descriptor() = default;
  explicit Descriptor(int fd, Ending ending = Ending::Close) noexcept : fd_(fd), ending_(ending) {}
  // A socket of the program, given back with a shutdown for sending first.
  static Descriptor Socket(int fd = -1) noexcept { return Descriptor(fd, Ending::ShutDownSendingThenClose); }

  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()), ending_(other.ending_) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset(other.Release());
      ending_ = other.ending_;
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const noexcept { return fd_; }
  bool IsOpen() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return IsOpen(); }

  // Gives back the descriptor held, if any, and holds `fd` instead, to be
  // given back the same way.
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0) (void)GiveBack(fd_);
    fd_ = fd;
  }

  // Hands the descriptor over without giving it back.
  int Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // Gives the descriptor back now and says whether close() succeeded: a
  // file's late write error (a full disk over NFS) shows only there. False
  // with EBADF when nothing was held.
  bool Close() noexcept { return GiveBack(Release()) == 0; }

private:
  int GiveBack(int fd) const noexcept {
    if (fd >= 0 && ending_ == Ending::ShutDownSendingThenClose) (void)shutdown(fd, SHUT_WR);
    return close(fd);
  }

  int fd_ = -1;
  Ending ending_ = Ending::Close;
};
