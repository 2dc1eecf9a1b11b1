// SPDX-License-Identifier: GPL-3.0-or-later
// The descriptor owner: what its two endings do to the peer of a socket,
// and that ownership moves rather than being shared.
#include "net/base/descriptor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

namespace {

bool IsOpenFd(int fd) { return fcntl(fd, F_GETFD) >= 0; }

// A connected pair whose one end is also held by a second descriptor, so
// that closing the owner's descriptor alone does not end the connection:
// only a shutdown does.
struct Pair {
  Pair() {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    owned = ends[0];
    peer = ends[1];
    spare = dup(owned);
  }
  ~Pair() {
    close(peer);
    close(spare);
  }
  // What the peer sees: true for the end of the stream, false when the
  // connection is still up (nothing to read).
  bool PeerSeesEnd() const {
    pollfd wait{peer, POLLIN, 0};
    if (poll(&wait, 1, 0) != 1) return false;
    char byte;
    return recv(peer, &byte, 1, MSG_DONTWAIT) == 0;
  }
  int owned = -1, peer = -1, spare = -1;
};

TEST(Descriptor, TheEndingChosenAtTheStartIsHowItIsGivenBack) {
  using Owner = std::optional<Descriptor>;
  const auto goesOutOfScope = [](Owner& d) { d.reset(); };
  const auto reset = [](Owner& d) { d->Reset(); };
  const auto closedNow = [](Owner& d) { EXPECT_TRUE(d->Close()); };
  const auto replaced = [](Owner& d) { *d = Descriptor(); };
  struct Case {
    const char* what;
    bool socket;
    void (*letGo)(Owner&);
    bool peerSeesEnd;
  } const cases[] = {
      {"a socket going out of scope", true, goesOutOfScope, true},
      {"a socket reset", true, reset, true},
      {"a socket closed now", true, closedNow, true},
      {"a socket replaced by a move", true, replaced, true},
      {"a plain descriptor going out of scope", false, goesOutOfScope, false},
      {"a plain descriptor reset", false, reset, false},
      {"a plain descriptor closed now", false, closedNow, false},
      {"a plain descriptor replaced by a move", false, replaced, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair;
    Owner owner(c.socket ? Descriptor::Socket(pair.owned) : Descriptor(pair.owned));
    EXPECT_FALSE(pair.PeerSeesEnd());
    c.letGo(owner);
    EXPECT_FALSE(owner && owner->IsOpen());
    EXPECT_FALSE(IsOpenFd(pair.owned)) << "closed in every case";
    EXPECT_EQ(pair.PeerSeesEnd(), c.peerSeesEnd);
  }
}

TEST(Descriptor, OwnershipMovesAndReleaseHandsItOverOpen) {
  Pair pair;
  Descriptor first = Descriptor::Socket(pair.owned);
  Descriptor second(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  ASSERT_TRUE(second.IsOpen());
  first.Reset();  // holds nothing: closes nothing
  EXPECT_TRUE(IsOpenFd(pair.owned));

  // The ending travels with the descriptor.
  Descriptor third;
  third = std::move(second);
  EXPECT_EQ(third.Get(), pair.owned);
  {
    const Descriptor gone = std::move(third);
  }
  EXPECT_FALSE(IsOpenFd(pair.owned));
  EXPECT_TRUE(pair.PeerSeesEnd());

  Pair kept;
  Descriptor owner(kept.owned);
  EXPECT_EQ(owner.Release(), kept.owned);
  owner.Reset();
  EXPECT_TRUE(IsOpenFd(kept.owned));
  close(kept.owned);

  // Nothing held: Close() says so rather than pretending.
  Descriptor none;
  errno = 0;
  EXPECT_FALSE(none.Close());
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
