/*
 * Keeps the state of the fit progress dialog (shown or not, bar range, bar position, cycle text)
 * and mirrors each change to an optional view by calling its refresh. Start opens it, each Cycle
 * moves the bar one step and replaces the text, and Hide closes it. Abort only sets the flag
 * shared with whoever holds the same FitProgressFlags.
 */
#pragma once

#include <memory>
#include <string>

#include "analysis/fit_worker_messages.h"

class FitProgressView {
public:
    virtual ~FitProgressView() = default;
    virtual void refresh() = 0;
};

// Dialog 196 "FIT IN PROGRESS": the bar, the cycle text and Abort. Abort only raises the flag
// the worker reads after every cycle; the window stays until the worker says the fit ended.
class FitProgressWindow {
public:
    static constexpr int kDialogId = 196;
    static constexpr const char* kTitle = "FIT IN PROGRESS";
    static constexpr const char* kNoIterations = "No iterations performed yet";

    explicit FitProgressWindow(std::shared_ptr<FitProgressFlags> flags)
        : flags_(std::move(flags)) {}

    void setView(FitProgressView* view) { view_ = view; }

    bool visible() const { return visible_; }
    int maximum() const { return maximum_; }
    int position() const { return position_; }
    const std::string& text() const { return text_; }
    // Reads the shared flag, so it is true from Abort on for as long as that flag stays set; with
    // no flags it is false.
    bool abortPressed() const { return flags_ && flags_->abortRequested; }

    // The bar starts at 1, not 0, and Cycle stops at maximum: with maximum 3, Start gives 1 and
    // three cycles give 2, 3, 3.
    void Start(int maximum) {
        maximum_ = maximum;
        position_ = 1;
        text_ = kNoIterations;
        visible_ = true;
        refresh();
    }
    void Cycle(const std::string& text) {
        text_ = text;
        if (position_ < maximum_) {
            ++position_;
        }
        refresh();
    }
    void Hide() {
        visible_ = false;
        refresh();
    }
    void Abort() {
        if (flags_) {
            flags_->abortRequested = true;
        }
        refresh();
    }

private:
    void refresh() {
        if (view_ != nullptr) {
            view_->refresh();
        }
    }

    std::shared_ptr<FitProgressFlags> flags_;
    FitProgressView* view_ = nullptr;
    bool visible_ = false;
    int maximum_ = 0;
    int position_ = 0;
    std::string text_ = kNoIterations;
};
