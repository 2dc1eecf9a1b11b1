// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a detached worker thread holds of the object that started it: a
// link to that object (the receiver, a QObject on the starting thread),
// through which results are posted to the receiver's event queue.
//
// The receiver detaches before it goes (or when it stops caring), and never
// waits for the worker: a worker may be stuck in the resolver for seconds.
// A post takes the link's mutex and reaches the receiver's queue only while
// it is attached, so the receiver is alive at that moment; a post queued
// before a detach still arrives, unless the receiver is destroyed first,
// which drops its queued calls.

#include <QMetaObject>

#include <functional>
#include <mutex>
#include <utility>

template <class Receiver>
class ReceiverLink {
public:
  ReceiverLink() = default;
  ReceiverLink(const ReceiverLink&) = delete;
  ReceiverLink& operator=(const ReceiverLink&) = delete;

  void Attach(Receiver* receiver) {
    std::lock_guard lock(mutex_);
    receiver_ = receiver;
  }

  // Once this returns, nothing more is posted.
  void Detach() { Attach(nullptr); }

  // Queues `deliver` to run on the receiver's thread, behind everything
  // posted before. False, and nothing queued, once detached.
  bool Post(std::function<void(Receiver&)> deliver) {
    std::lock_guard lock(mutex_);
    Receiver* const receiver = receiver_;
    if (!receiver) return false;
    QMetaObject::invokeMethod(
        receiver, [receiver, deliver = std::move(deliver)] { deliver(*receiver); }, Qt::QueuedConnection);
    return true;
  }

private:
  std::mutex mutex_;
  Receiver* receiver_ = nullptr;
};
