#pragma once
// TIndexAnswer: a yes-or-no answer worked out from a data set's fields and current index (asked
// at every row of a walk), kept for that data set while neither changes: while its LayoutStamp
// and IndexStamp stay the ones the answer was kept at.

#include <cstdint>

namespace engine {

class TIndexAnswer {
public:
    // Whether an answer for dataSet is kept (Answer then gives it).
    template <class TSet>
    bool Holds(const TSet& dataSet) const noexcept {
        return dataSet_ == &dataSet && layout_ == dataSet.LayoutStamp() && index_ == dataSet.IndexStamp();
    }
    bool Answer() const noexcept { return answer_; }
    // Keeps answer for dataSet at its present stamps, and gives it back.
    template <class TSet>
    bool Keep(const TSet& dataSet, bool answer) noexcept {
        answer_ = answer;
        layout_ = dataSet.LayoutStamp();
        index_ = dataSet.IndexStamp();
        dataSet_ = &dataSet;
        return answer;
    }
    void Forget() noexcept { dataSet_ = nullptr; }

private:
    const void* dataSet_ = nullptr;
    std::uint64_t layout_ = 0;
    std::uint64_t index_ = 0;
    bool answer_ = false;
};

}  // namespace engine
