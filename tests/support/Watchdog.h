#pragma once
// A watchdog for one step of a test that could hang (a damaged file read without end, a pipe
// waited on): it aborts the process, naming the step, when it is not destroyed within its time,
// so a hang becomes a failure that says where it was.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class TWatchdog {
public:
    // Aborts with "watchdog: WHAT after N s" unless destroyed within LIMIT.
    TWatchdog(std::chrono::seconds limit, std::string what) : what_(std::move(what)) {
        thread_ = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                std::fprintf(stderr, "watchdog: %s after %lld s\n", what_.c_str(),
                             static_cast<long long>(limit.count()));
                std::abort();
            }
        });
    }
    ~TWatchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;  // set by the destructor: the step ended in time
    std::thread thread_;
};

}  // namespace testsupport
