#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/prompter.h"

// Collects the boxes a one-shot fit thread would show while the window thread waits for it
// (a box from there would wait for the waiting window thread); the window shows them after.
class DeferredPrompter final : public Prompter {
public:
    PromptAnswer ask(const std::string& text, const std::string& caption, PromptButtons,
                     PromptIcon icon, PromptDefault = PromptDefault::Affirmative) override {
        std::lock_guard lock(mutex_);
        boxes_.push_back({text, caption, icon});
        return PromptAnswer::Ok;
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return boxes_.empty();
    }
    // Shows what was collected, in order, and forgets it.
    void replay(Prompter& prompter) {
        std::vector<Box> boxes;
        {
            std::lock_guard lock(mutex_);
            boxes.swap(boxes_);
        }
        for (const Box& b : boxes) {
            prompter.tell(b.text, b.icon, b.caption);
        }
    }

private:
    struct Box {
        std::string text;
        std::string caption;
        PromptIcon icon;
    };
    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
};
