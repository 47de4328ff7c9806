#pragma once

#include <memory>
#include <optional>
#include <string>

#include "window/analysis/detailed_fit_window.h"
#include "window/analysis/fit_progress_window.h"

class CZoom_on_fit;
class ZoomOnFitView;
class CExportFitDataDialog;
class ExportFitDataView;

// Opens the widgets of a detailed fit. The views are owned by the caller and closed by
// destroying them; their own close boxes go to their window's Close.
class FitWindowFactory {
public:
    virtual ~FitWindowFactory() = default;
    virtual std::unique_ptr<DetailedFitView> openDetailedFit(CDetailed_fit& window) = 0;
    virtual std::unique_ptr<FitProgressView> openProgress(FitProgressWindow& window) = 0;
    virtual std::unique_ptr<ZoomOnFitView> openZoom(CZoom_on_fit& window) = 0;
    virtual std::unique_ptr<ExportFitDataView> openExport(CExportFitDataDialog& dialog) = 0;
    // Dialog 174 `CAppend`, modal: the text of its edit after OK, nothing after Cancel.
    virtual std::optional<std::string> confirmAppend(const std::string& text,
                                                     const std::string& value) = 0;
};
