/*
 * Implements the message-box fake: expect and expectStartingWith queue entries, and ask takes them
 * off in FIFO order as the code under test raises boxes. The code under test may call in from
 * another thread, so each of these methods holds mutex_. ask records the box's details, checks
 * text and caption with non-fatal gtest assertions and returns the scripted answer.
 */
#include "scripted_prompter.h"

#include <gtest/gtest.h>

// Each expectation still queued at destruction is reported as a box that was never shown.
ScriptedPrompter::~ScriptedPrompter() {
    std::lock_guard lock(mutex_);
    for (const auto& e : script_) {
        ADD_FAILURE() << "message box never shown: \"" << e.text << "\"";
    }
}

ScriptedPrompter& ScriptedPrompter::expect(std::string text, PromptAnswer answer,
                                           std::string caption) {
    std::lock_guard lock(mutex_);
    script_.push_back({std::move(text), std::move(caption), answer});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectStartingWith(std::string prefix, PromptAnswer answer,
                                                       std::string caption) {
    std::lock_guard lock(mutex_);
    script_.push_back({std::move(prefix), std::move(caption), answer, true});
    return *this;
}

PromptAnswer ScriptedPrompter::ask(const std::string& text, const std::string& caption,
                                   PromptButtons buttons, PromptIcon icon,
                                   PromptDefault byDefault) {
    std::lock_guard lock(mutex_);
    ++asked_;
    lastText_ = text;
    lastButtons_ = buttons;
    lastIcon_ = icon;
    lastDefault_ = byDefault;
    // An unexpected box gets the negative answer: No for Yes/No boxes and Cancel for any other
    // kind.
    if (script_.empty()) {
        ADD_FAILURE() << "unexpected message box: \"" << text << "\" (caption \"" << caption
                      << "\")";
        return buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Cancel;
    }
    Expected e = script_.front();
    script_.pop_front();
    if (e.prefixOnly) {
        // substr clips at the end of the text, so a text shorter than the prefix compares unequal
        // instead of throwing.
        EXPECT_EQ(e.text, text.substr(0, e.text.size())) << "whole text: " << text;
    } else {
        EXPECT_EQ(e.text, text);
    }
    // The caption is compared in full even in prefix mode.
    EXPECT_EQ(e.caption, caption);
    return e.answer;
}

bool ScriptedPrompter::done() const {
    std::lock_guard lock(mutex_);
    return script_.empty();
}

int ScriptedPrompter::asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}
