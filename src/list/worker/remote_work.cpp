// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/worker/remote_work.h"

#include <system_error>
#include <thread>

RemoteWork::RemoteWork(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {
  shared_->link.Attach(this);
}

RemoteWork::~RemoteWork() {
  shared_->stop.request_stop();
  shared_->link.Detach();
}

void RemoteWork::Stop() {
  shared_->stop.request_stop();
  shared_->link.Detach();
  // Pieces started later get a link and a stop of their own.
  shared_ = std::make_shared<Shared>();
  shared_->link.Attach(this);
  running_ = 0;
}

bool RemoteWork::Run(Piece piece) {
  std::shared_ptr<Shared> shared = shared_;
  const Post post = [shared](std::function<void()> deliver) {
    return shared->link.Post([deliver = std::move(deliver)](RemoteWork&) { deliver(); });
  };
  try {
    std::thread([shared, post, piece = std::move(piece)] {
      piece(shared->stop.get_token(), post);
      shared->link.Post([shared](RemoteWork& owner) {
        // A piece of before a Stop() is no longer counted.
        if (owner.shared_ != shared) return;
        --owner.running_;
        emit owner.pieceEnded();
      });
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  ++running_;
  return true;
}
