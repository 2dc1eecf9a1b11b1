// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work that waits on other computers (name lookups, ssh runs) for the
// window: each piece on a detached thread of its own, handing its results
// to the window's thread through its event queue.
//
// The owner never waits for a piece: destroying it (or Stop()) asks every
// piece still running to stop (an ssh run then ends its process group at
// once) and drops whatever they would post afterwards.

#include "list/worker/receiver_link.h"

#include <QObject>

#include <functional>
#include <memory>
#include <stop_token>

class RemoteWork : public QObject {
  Q_OBJECT

public:
  // Posts `deliver` to run on the owner's thread, behind what was posted
  // before; false (nothing posted) once the owner has stopped.
  using Post = std::function<bool(std::function<void()> deliver)>;
  using Piece = std::function<void(std::stop_token stop, const Post& post)>;

  explicit RemoteWork(QObject* parent = nullptr);
  ~RemoteWork() override;
  RemoteWork(const RemoteWork&) = delete;
  RemoteWork& operator=(const RemoteWork&) = delete;

  // Starts `piece` on a thread of its own; any number run side by side.
  // Returns false, having started nothing, when no thread could be made.
  bool Run(Piece piece);

  // Stops every piece running and drops what they post from now on.
  void Stop();

  // Pieces started and not yet ended (counted on the owner's thread: a
  // piece counts as ended once its last post has arrived).
  int Running() const { return running_; }

signals:
  // A piece has ended and everything it posted has run.
  void pieceEnded();

private:
  struct Shared {
    ReceiverLink<RemoteWork> link;
    std::stop_source stop;
  };
  std::shared_ptr<Shared> shared_;
  int running_ = 0;
};
