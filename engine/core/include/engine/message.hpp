// Messages: buffered events. Writers append to the resource Messages<M>; each reader has its own
// cursor and sees every message once. A message stays readable for two frames (the app rotates the
// buffers at the start of each frame), so a reader that runs before its writer in a frame still
// sees the message in the next frame.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

template <class M>
class Messages {
public:
    struct Entry {
        std::uint64_t id;
        M message;
    };

    void write(M message) { current_.push_back({next_++, std::move(message)}); }

    // Drops the messages of the frame before last and starts a new frame's buffer.
    void update() {
        older_ = std::move(current_);
        current_.clear();
    }
    void clear() {
        older_.clear();
        current_.clear();
    }
    std::size_t size() const { return older_.size() + current_.size(); }
    bool empty() const { return size() == 0; }
    std::uint64_t next_id() const { return next_; }
    std::uint64_t oldest_id() const {
        if (!older_.empty()) return older_.front().id;
        if (!current_.empty()) return current_.front().id;
        return next_;
    }

    // The messages with an id at or after `from`, oldest first.
    class Range {
    public:
        class iterator {
        public:
            using value_type = M;
            using difference_type = std::ptrdiff_t;
            iterator() = default;
            iterator(const Range* r, std::size_t i) : r_(r), i_(i) {}
            const M& operator*() const { return r_->at(i_); }
            const M* operator->() const { return &r_->at(i_); }
            iterator& operator++() { ++i_; return *this; }
            void operator++(int) { ++i_; }
            friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }

        private:
            const Range* r_ = nullptr;
            std::size_t i_ = 0;
        };

        Range(const std::vector<Entry>* a, std::size_t a_from, const std::vector<Entry>* b, std::size_t b_from)
            : a_(a), a_from_(a_from), b_(b), b_from_(b_from) {}
        iterator begin() const { return {this, 0}; }
        iterator end() const { return {this, size()}; }
        std::size_t size() const { return (a_->size() - a_from_) + (b_->size() - b_from_); }
        bool empty() const { return size() == 0; }
        const M& at(std::size_t i) const {
            std::size_t na = a_->size() - a_from_;
            return i < na ? (*a_)[a_from_ + i].message : (*b_)[b_from_ + i - na].message;
        }

    private:
        const std::vector<Entry>* a_;
        std::size_t a_from_;
        const std::vector<Entry>* b_;
        std::size_t b_from_;
    };

    Range read_from(std::uint64_t from) const {
        return Range(&older_, skip(older_, from), &current_, skip(current_, from));
    }

private:
    static std::size_t skip(const std::vector<Entry>& v, std::uint64_t from) {
        if (v.empty() || from <= v.front().id) return 0;
        std::uint64_t n = from - v.front().id;
        return n > v.size() ? v.size() : static_cast<std::size_t>(n);
    }

    std::vector<Entry> older_, current_;
    std::uint64_t next_ = 0;
};

// The app ends after the frame in which an AppExit message is written: with code 0 when every
// exit message is a success, else the code of the first failing one.
struct AppExit {
    int code = 0;
    static AppExit success() { return {0}; }
    static AppExit error(int code = 1) { return {code == 0 ? 1 : code}; }
    bool is_error() const { return code != 0; }
};

}  // namespace engine
