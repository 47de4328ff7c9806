#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// JSON string literal of text: UTF-8 kept, other bytes taken as the station's Latin-1.
std::string jsonString(std::string_view text);
// A number for JSON: full precision, null when not finite.
std::string jsonNumber(double value);
// A CSV field, quoted when it needs to be.
std::string csvField(std::string_view text);

bool isTerminal(std::FILE* stream);

// A bar on a terminal's standard error for work that takes over a second; nothing otherwise.
class ProgressBar {
public:
    ProgressBar(std::string label, std::size_t total);
    ~ProgressBar();
    void update(std::size_t done);
    void finish();

private:
    std::string label_;
    std::size_t total_;
    bool terminal_;
    bool shown_ = false;
    long long startMs_;
    long long lastMs_ = 0;
};
