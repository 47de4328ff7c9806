/*
 * Answers the FileDialogs interface from queues the test fills beforehand and logs every chooser
 * call in `opened`. Open, save and directory all draw from the one `paths` queue, so their answers
 * are used in call order across those three kinds, while file lists and colours each have their
 * own queue. An empty queue answers with nullopt, the same as a cancel. A queued nullopt also
 * cancels but uses up its entry.
 */
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/file_dialogs.h"

// Answers file, folder and colour choosers from a script and remembers how each was opened.
class FakeFileDialogs final : public FileDialogs {
public:
    struct Opened {
        std::string kind;  // "open", "open files", "save", "directory", "colour"
        std::string title;
        std::string filter;
        std::string defaultExtension;
    };

    // Passing nullopt scripts an explicit cancel at that point in the sequence.
    void answer(std::optional<std::string> path) { paths.push_back(std::move(path)); }
    void answerColour(std::optional<int> colour) { colours.push_back(colour); }

    std::optional<std::string> openFile(const std::string& title, const std::string& filter,
                                        const std::string& ext) override {
        opened.push_back({"open", title, filter, ext});
        return next();
    }
    // Answered from fileLists; cancelled when it is empty.
    std::optional<std::vector<std::string>> openFiles(const std::string& title,
                                                      const std::string& filter,
                                                      const std::string& ext) override {
        opened.push_back({"open files", title, filter, ext});
        if (fileLists.empty()) {
            return std::nullopt;
        }
        auto files = fileLists.front();
        fileLists.pop_front();
        return files;
    }
    std::optional<std::string> saveFile(const std::string& title, const std::string& filter,
                                        const std::string& ext,
                                        const std::string& proposed = {}) override {
        opened.push_back({"save", title, filter, ext});
        // Overwritten on every save call, including those that end up cancelled.
        lastProposed = proposed;
        return next();
    }
    std::optional<std::string> chooseDirectory(const std::string& title,
                                               const std::string& start) override {
        // The start folder is logged in the filter field, since a directory chooser has no filter.
        opened.push_back({"directory", title, start, {}});
        return next();
    }
    std::optional<int> chooseColour(int) override {
        opened.push_back({"colour", {}, {}, {}});
        if (colours.empty()) {
            return std::nullopt;
        }
        auto c = colours.front();
        colours.pop_front();
        return c;
    }

    std::deque<std::optional<std::string>> paths;  // cancelled when empty
    std::string lastProposed;                      // what the last save chooser started on
    std::deque<std::optional<int>> colours;
    // No helper fills this queue; tests push lists onto it directly.
    std::deque<std::optional<std::vector<std::string>>> fileLists;
    std::vector<Opened> opened;

private:
    std::optional<std::string> next() {
        if (paths.empty()) {
            return std::nullopt;
        }
        auto p = paths.front();
        paths.pop_front();
        return p;
    }
};
