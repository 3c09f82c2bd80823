#pragma once

// The thread that talks to the conversion server once the tool has started,
// so that a slow server never stops the window: jobs run there one at a
// time, in the order they were posted, and each hands back what the window
// is to do with its result. The window's thread never touches the
// connection; this thread never touches a widget.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kuv::bushu {

class RequestWorker {
public:
    // Runs on the thread that deliver hands it to (the window's).
    using Reply = std::function<void()>;
    // Runs on the worker.
    using Job = std::function<Reply()>;
    // Takes a job's reply over to the window's thread; called on the worker.
    using Deliver = std::function<void(Reply)>;

    explicit RequestWorker(Deliver deliver);
    // Lets the job in progress finish; the jobs still queued are dropped.
    ~RequestWorker();
    RequestWorker(const RequestWorker &) = delete;
    RequestWorker &operator=(const RequestWorker &) = delete;

    void post(Job job);
    // Until no job is queued or running; for tests.
    void wait_idle();

private:
    void run();

    Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace kuv::bushu
