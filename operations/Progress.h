// The progress position after an item, as every operation advances it, and within a large item.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/kry/Container.h"
#include "operations/LockerUi.h"

namespace rz {

// After the item with 0-based index k of count items: (k + 1) * 100 / count, remainder dropped, so
// that the last item ends on 100 and every item, the first too, has its share of the bar.
inline int ProgressAfter(std::int64_t k, std::int64_t count) { return static_cast<int>((k + 1) * 100 / count); }

// Within item k, done of its length bytes through: from the position before it (that after item
// k - 1, 0 for the first) towards the one after it, in proportion to the bytes. The bar never
// passes the position the item ends on, so the positions between items stay as they are.
inline int ProgressWithin(std::int64_t k, std::int64_t count, std::int64_t done, std::int64_t length) {
    const int before = k == 0 ? 0 : ProgressAfter(k - 1, count);
    const int after = ProgressAfter(k, count);
    if (length <= 0 || done <= 0) return before;
    return before + static_cast<int>((after - before) * std::min(done, length) / length);
}

// Where the bar stands after an item, and within one.
class ProgressScale {
public:
    virtual ~ProgressScale() = default;
    virtual int PositionAfter(std::int64_t k) const = 0;
    virtual int PositionWithin(std::int64_t k, std::int64_t done, std::int64_t length) const = 0;
};

// The scale of count items.
class CountScale : public ProgressScale {
public:
    explicit CountScale(std::int64_t count) : count_(count) {}
    int PositionAfter(std::int64_t k) const override { return ProgressAfter(k, count_); }
    int PositionWithin(std::int64_t k, std::int64_t done, std::int64_t length) const override {
        return ProgressWithin(k, count_, done, length);
    }

private:
    std::int64_t count_;
};

// The progress window's bar through the items of an operation.
class ItemProgress {
public:
    ItemProgress(LockerUi& ui, const ProgressScale& scale) : ui_(ui), scale_(scale) {}

    // The item now going through; 0 at first.
    void start(std::int64_t k) { current_ = k; }

    // After the current item: lets one pending message of the window through and sets the bar.
    void finish() { finishAt(positionAfter(current_)); }

    // The same in two steps, for an item whose end is shown later: where the bar is to stand after
    // item k, taken as soon as the item is read (the scale may go by the bytes read so far); then
    // the message let through and the bar set there.
    int positionAfter(std::int64_t k) const { return scale_.PositionAfter(k); }
    void finishAt(int position) {
        ui_.letOnePendingMessageThrough(PendingWindow::Progress);
        shown_ = position;
        ui_.setProgress(shown_);
    }

    // For the reader or writer of the items: within a large item the window stays painted and the
    // bar moves on, set only when its position changes.
    DataProgress within() {
        return [this](std::int64_t done, std::int64_t length) {
            ui_.letOnePendingMessageThrough(PendingWindow::Progress);
            const int position = scale_.PositionWithin(current_, done, length);
            if (position != shown_) ui_.setProgress(shown_ = position);
        };
    }

private:
    LockerUi& ui_;
    const ProgressScale& scale_;
    std::int64_t current_ = 0;
    int shown_ = 0;
};

}  // namespace rz
