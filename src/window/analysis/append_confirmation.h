#pragma once

#include <string>

#include "window/analysis/graph_file.h"

// Dialog 174 "Please confirm": the parameter the results are referred to, proposed from the
// spectrum file name.
class CAppend {
public:
    static constexpr int kDialogId = 174;
    static constexpr const char* kTitle = kAppendCaption;
    static constexpr const char* kText = kAppendText;
    static constexpr const char* kNotANumber = "Please enter a number.";

    explicit CAppend(double proposed);

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    // OK: the field must hold a number; false (after `refused` got the message) keeps the
    // dialog open.
    template <typename Refuse>
    bool accept(Refuse&& refused) {
        if (!read()) {
            refused(kNotANumber);
            return false;
        }
        return true;
    }
    double value() const { return value_; }

private:
    bool read();

    std::string text_;
    double value_ = 0;
};
