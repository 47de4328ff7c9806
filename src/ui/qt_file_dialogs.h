/*
 * Adapts the FileDialogs interface to Qt. Each call runs a Qt dialog over the widget given to
 * setParent and returns std::nullopt when the operator cancels. nameFilters turns the
 * '|'-separated filter strings of that interface into Qt name filters.
 */
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "core/file_dialogs.h"

// The Qt standard dialogs behind FileDialogs.
class QtFileDialogs final : public FileDialogs {
public:
    // Until this is called, the dialogs open without a parent.
    void setParent(QWidget* parent) { parent_ = parent; }

    std::optional<std::string> openFile(const std::string& title, const std::string& filter,
                                        const std::string& defaultExtension) override;
    std::optional<std::vector<std::string>> openFiles(const std::string& title,
                                                      const std::string& filter,
                                                      const std::string& defaultExtension) override;
    std::optional<std::string> saveFile(const std::string& title, const std::string& filter,
                                        const std::string& defaultExtension,
                                        const std::string& proposed = {}) override;
    std::optional<std::string> chooseDirectory(const std::string& title,
                                               const std::string& start) override;
    std::optional<int> chooseColour(int initial) override;

    // "Spectrum files (*.DAT)|*.DAT|All files (*.*)|*.*||" as Qt name filters.
    static QStringList nameFilters(const std::string& filter);

private:
    // QPointer turns null when the widget is destroyed, so later dialogs open without a parent
    // instead of using a freed one.
    QPointer<QWidget> parent_;
};
