// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One piece of work at a time on a worker thread of its own, its steps and
// result handed back on the thread that started it, through that thread's
// event queue: the window runs other programs (systemd's tools) and
// searches its networks so, and never waits for them.
//
// Cancelling (or destroying the job) is instant: no step or result of that
// work comes any more, its stop token is set, and its worker ends on its
// own once it looks at the token. Nothing waits for it.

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
  // Hands a step to the job's thread, behind the steps before it; the step
  // runs there only while its work is still the job's current one.
  using Post = std::function<void(std::function<void()> step)>;
  // The work, on the worker: it posts its steps, and returns its last one
  // (may be empty), which runs here once Running() is false, just before
  // finished().
  using Work = std::function<std::function<void()>(std::stop_token, const Post&)>;

  explicit BackgroundJob(QObject* parent = nullptr) : QObject(parent) {}
  ~BackgroundJob() override { Cancel(); }
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Runs `work` on a worker. Work still running is cancelled first. `work`
  // must not throw. False, with nothing run and no finished(), when the
  // system gives no thread.
  bool Run(Work work) { return Launch(std::move(work), false); }

  // Runs `work` on a worker, then `done` with its result here, then
  // finished(). Work still running is cancelled first. `work` must not
  // throw; a worker that cannot be had runs it here at once.
  template <class Result>
  void Start(std::function<Result(std::stop_token)> work, std::function<void(Result)> done) {
    Launch(
        [work = std::move(work), done = std::move(done)](std::stop_token stop, const Post&) -> std::function<void()> {
          return [done, result = work(stop)] { done(result); };
        },
        true);
  }

  void Cancel() {
    if (!current_) return;
    current_->receiver.Detach();
    current_->stop.request_stop();
    current_.reset();
  }

  // From Run() or Start() until finished(), unless cancelled.
  bool Running() const { return current_ != nullptr; }

signals:
  // After the last step of a work (`done`, for Start) has run.
  void finished();

private:
  bool Launch(Work work, bool hereWithoutThread) {
    Cancel();
    auto shared = std::make_shared<Shared>();
    shared->receiver.Attach(this);
    current_ = shared;
    const Post post = [shared](std::function<void()> step) {
      shared->receiver.Post([shared, step = std::move(step)](BackgroundJob& job) {
        if (job.current_ == shared) step();
      });
    };
    auto body = [shared, work = std::move(work), post] {
      std::function<void()> last = work(shared->stop.get_token(), post);
      shared->receiver.Post([shared, last = std::move(last)](BackgroundJob& job) {
        if (job.current_ != shared) return;
        job.current_.reset();
        if (last) last();
        emit job.finished();
      });
    };
    try {
      std::thread(body).detach();
    } catch (const std::system_error&) {
      if (!hereWithoutThread) {
        Cancel();
        return false;
      }
      body();
    }
    return true;
  }

  struct Shared {
    ReceiverLink<BackgroundJob> receiver;
    std::stop_source stop;
  };
  std::shared_ptr<Shared> current_;
};
