#pragma once
// A document's pages made on many threads and taken in order: worker threads make the
// pages ahead of the writer, at most a few a thread, and the writer takes each by its
// index as it writes it.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qrbconv {

template <typename Made>
class PagePipeline {
public:
    // `make(index, slot)` makes a page; `slot` (below threads, or `threads` for a page the
    // writer makes itself) tells apart the callers, which never share one at a time.
    using Make = std::function<Made(std::size_t index, unsigned slot)>;

    PagePipeline(std::size_t count, unsigned threads, Make make)
        : count_(count), threads_(threads), ahead_(2 * std::size_t{threads}), make_(std::move(make))
    {
        for (unsigned slot = 0; slot < threads; ++slot) {
            workers_.emplace_back([this, slot] { work(slot); });
        }
    }
    ~PagePipeline()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (auto& worker : workers_) {
            worker.join();
        }
    }
    PagePipeline(const PagePipeline&) = delete;
    PagePipeline& operator=(const PagePipeline&) = delete;

    // The page at `index`, waiting for it. Pages before it are let go; the page itself is
    // kept until a later one is asked for, so asking twice gives the same page.
    std::shared_ptr<const Made> take(std::size_t index)
    {
        std::unique_lock lock(mutex_);
        if (index >= low_) {
            low_ = index;
            made_.erase(made_.begin(), made_.lower_bound(index));
            changed_.notify_all();
            changed_.wait(lock, [&] { return made_.count(index) != 0; });
            return made_.at(index);
        }
        // Asked for out of order, behind what has been let go: made here.
        lock.unlock();
        return std::make_shared<const Made>(make_(index, threads_));
    }

private:
    void work(unsigned slot)
    {
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || (next_ < count_ && next_ <= low_ + ahead_); });
                if (stopping_ || next_ >= count_) {
                    return;
                }
                index = next_++;
            }
            auto page = std::make_shared<const Made>(make_(index, slot));
            {
                std::lock_guard lock(mutex_);
                if (index >= low_) {
                    made_.emplace(index, std::move(page));
                }
            }
            changed_.notify_all();
        }
    }

    const std::size_t count_;
    const unsigned threads_;
    const std::size_t ahead_;  // pages made beyond the last one taken
    const Make make_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::size_t, std::shared_ptr<const Made>> made_;
    std::size_t next_ = 0;   // the next page a worker makes
    std::size_t low_ = 0;    // the last page asked for; those before it are let go
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace qrbconv
