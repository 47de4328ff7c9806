#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/message_receiver.h"
#include "spectrum/file_structure.h"
#include "spectrum/kavro_spectrum.h"

class CSpectrumwnd;
class MessageThread;

// Backup file names: prefix, the scan count left-aligned in three places, ".", extension.
std::string BackupFileName(const std::string& prefix, std::uint32_t scanCount,
                           const std::string& extension);
// The name in the backup directory; a drive root given as "C:\" loses its backslash first.
std::string BackupFilePath(const std::string& directory, const std::string& prefix,
                           std::uint32_t scanCount, const std::string& extension);
// Whether a file name is exactly one BackupFileName could give: prefix, a scan count with its
// padding, the extension. Nothing matches a blank prefix.
bool IsBackupFileName(const std::string& name, const std::string& prefix,
                      const std::string& extension);
bool IsBlankPrefix(const std::string& prefix);

// Deletes the backup files of that prefix and extension in the directory, nothing else; files
// that cannot be deleted stay. Returns how many went, or nothing when the prefix is blank.
std::optional<int> EraseBackupFiles(const std::string& directory, const std::string& prefix,
                                    const std::string& extension);

// One backup to write: the spectrum copy and where it goes, taken on the window thread so the
// backup thread reads no settings.
struct BackupRequest {
    CKavroSpectrum spectrum;
    std::string path;
    FileStructure structure;
};

// Writes the backup atomically (a temporary file beside it, synced, then renamed), so an
// interruption leaves either the previous file of that name or the new one, never part of one.
// Returns why it failed, nothing on success.
std::optional<std::string> WriteBackup(const BackupRequest& request);

// The backup thread's receiver: writes each WM_BACKUP_SAVE and tells the window of a failure
// with WM_BACKUP_FAILED carrying the path and the reason.
class CBackupThread final : public MessageReceiver {
    Q_OBJECT
public:
    explicit CBackupThread(MessageSink& window) : window_(window) {}

protected:
    void onMessage(Message& message) override;

private:
    MessageSink& window_;
};

struct BackupFailure {
    std::string path;
    std::string reason;
};

// The window's side: the backup check for every accumulated frame, the erase before an
// acquisition and on request, and the failure message.
class BackupPart {
public:
    static constexpr const char* kBackupFailed =
        "Creation of a backup file is not possible. Please check all backup settings in the "
        "'general setup' window.\nBackup function will be temporarily disabled.";
    static constexpr const char* kEraseQuestion =
        "This will delete all the backup files in your current backup directory, namely "
        ":\n%s\nAre you sure ?";
    static constexpr const char* kBlankPrefix =
        "The backup filename prefix is blank, so no file can be told apart as a backup: nothing "
        "was erased. Set a prefix in the 'general setup' window.";

    explicit BackupPart(CSpectrumwnd& window);
    ~BackupPart();  // lets the thread finish the backups already posted

    // The window thread's whole cost of a backup: the copy and the post.
    void BackupCheck();
    void EraseAllCommand();
    bool hasThread() const { return thread_ != nullptr; }

private:
    void onFailed(Message& m);

    CSpectrumwnd& w_;
    std::unique_ptr<MessageThread> thread_;
};
