// The conversion window: a notice on navy ground; one second after it opens,
// its timer runs the whole conversion and the window closes itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/run_context.h"
#include "data/umsetzrout_run.h"
#include "forms/forms.h"

namespace data {

class Tumsetzroutfrm : public forms::Form {
public:
    explicit Tumsetzroutfrm(common::RunContext& ctx, forms::Form* owner = nullptr,
                            std::string_view data_folder = default_data_folder);

    forms::Label Label1{*this, "Label1"};
    forms::Timer Timer1{*this, "Timer1"};

    void Timer1Timer();

    // How the run ended; empty until the timer has fired.
    std::optional<ConversionOutcome> outcome() const { return outcome_; }
    const ConversionStats& stats() const { return stats_; }

private:
    common::RunContext& ctx_;
    std::string data_folder_;
    std::optional<ConversionOutcome> outcome_;
    ConversionStats stats_;
};

}  // namespace data
