#pragma once
// The feedback of a link window's long runs: the green bar advanced by one per row, and the
// hourglass for as long as the run lasts. A run over many rows keeps its window painted: the bar
// and whatever needs painting are brought up to date a few times a second, while input stays
// queued until the run ends.
#include "linkwindows/common/RunFeedback.h"
#include "platform/ui/Controls.h"

#include <windows.h>

namespace pond::links {

class ProgressFeedback : public RunFeedback {
public:
    // The gauge is not owned; it is shown only during a run.
    explicit ProgressFeedback(ui::ProgressGauge& gauge) : gauge_(gauge) {}
    ~ProgressFeedback() override;

    void begin(std::int64_t total) override;
    void step() override;
    void finish(bool normalEnd) override;

    // The rows counted so far in the current run.
    std::int64_t position() const { return position_; }

private:
    void bringUpToDate();

    ui::ProgressGauge& gauge_;
    std::int64_t position_ = 0;
    DWORD lastPaint_ = 0;
    HCURSOR previousCursor_ = nullptr;
    bool running_ = false;
};

} // namespace pond::links
