// A save's progress as the writers' tests see it: every report kept, a hook
// run with each, and Cancel pressed at a chosen report or from the hook.
#pragma once

#include "recorder/export/SaveJob.h"

#include <functional>
#include <vector>

namespace tovrik::test {

class RecordedProgress final : public SaveProgress {
public:
    void Report(float percent) override {
        Reports.push_back(percent);
        if (OnReport)
            OnReport();
        if (static_cast<int>(Reports.size()) == CancelAtReport)
            Cancel();
    }
    bool Cancelled() const override { return cancelled_; }

    // As the progress window's Cancel button.
    void Cancel() { cancelled_ = true; }
    int ReportCount() const { return static_cast<int>(Reports.size()); }

    std::vector<float> Reports;
    int CancelAtReport = 0; // 0: never
    std::function<void()> OnReport;

private:
    bool cancelled_ = false;
};

} // namespace tovrik::test
