// The edit model's guard for its calls, shared by the files that make up
// EditModel.
#pragma once

#include "host/controls/edit_model.h"

namespace host {

// Counts a change when anything the screen draws differs at the end of a call.
class EditModel::VisibleChangeGuard {
public:
    explicit VisibleChangeGuard(EditModel& model) : model_(model), before_(model.Visible()) {}
    ~VisibleChangeGuard()
    {
        if (model_.Visible() != before_)
            ++model_.changeCount_;
    }
    VisibleChangeGuard(const VisibleChangeGuard&) = delete;
    VisibleChangeGuard& operator=(const VisibleChangeGuard&) = delete;

private:
    EditModel& model_;
    VisibleState before_;
};

}  // namespace host
