// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One piece of work at a time on a worker thread of its own, its result
// handed back on the thread that started it, through that thread's event
// queue: the window runs other programs (systemd's tools) so and never
// waits for them.
//
// Cancelling (or destroying the job) is instant: the result of that work
// no longer comes, its stop token is set, and its worker ends on its own.
// Nothing waits for it.

#include "list/worker/receiver_link.h"

#include <QObject>

#include <functional>
#include <memory>
#include <stop_token>
#include <system_error>
#include <thread>

class BackgroundJob : public QObject {
  Q_OBJECT

public:
  explicit BackgroundJob(QObject* parent = nullptr) : QObject(parent) {}
  ~BackgroundJob() override { Cancel(); }
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Runs `work` on a worker, then `done` with its result here, then
  // finished(). Work still running is cancelled first. `work` must not
  // throw; a worker that cannot be had runs it here at once.
  template <class Result>
  void Start(std::function<Result(std::stop_token)> work, std::function<void(Result)> done) {
    Cancel();
    auto shared = std::make_shared<Shared>();
    shared->receiver.Attach(this);
    current_ = shared;
    auto deliver = [shared, done](Result result) {
      shared->receiver.Post([shared, done, result = std::move(result)](BackgroundJob& job) {
        if (job.current_ != shared) return;
        job.current_.reset();
        done(result);
        emit job.finished();
      });
    };
    try {
      std::thread([shared, work, deliver] { deliver(work(shared->stop.get_token())); }).detach();
    } catch (const std::system_error&) {
      deliver(work(shared->stop.get_token()));
    }
  }

  void Cancel() {
    if (!current_) return;
    current_->receiver.Detach();
    current_->stop.request_stop();
    current_.reset();
  }

  // From Start() until `done` has run, unless cancelled.
  bool Running() const { return current_ != nullptr; }

signals:
  // After `done` of a work has run.
  void finished();

private:
  struct Shared {
    ReceiverLink<BackgroundJob> receiver;
    std::stop_source stop;
  };
  std::shared_ptr<Shared> current_;
};
