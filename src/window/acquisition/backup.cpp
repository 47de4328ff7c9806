/*
 * Names, recognises, writes and erases the backup files of the spectrum being acquired. BackupPart
 * runs on the window thread: after each accumulated frame it checks the backup step and copies the
 * spectrum, path and file structure into a BackupRequest. It posts that request to a MessageThread
 * created on first need. The thread's CBackupThread writes the file atomically and posts
 * WM_BACKUP_FAILED back on error. The name helpers share one layout, so EraseBackupFiles removes
 * only names of the shape BackupFileName produces.
 */
#include "window/acquisition/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "platform/message_thread.h"
#include "platform/messages.h"
#include "spectrum/formatted.h"
#include "window/acquisition/run_control.h"
#include "window/spectrum/atomic_file.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

QString qPath(const std::string& path) {
    return QString::fromStdString(path);
}

// A drive root keeps no trailing backslash before the name is added.
std::string backupDirectory(std::string dir) {
    // "C:\" and "C:/" become "C:"; longer paths such as "C:\data" are left as they are.
    if (dir.size() == 3 && (dir[2] == '\\' || dir[2] == '/') && dir[1] == ':') {
        dir.resize(2);
    }
    return dir;
}

}  // namespace

std::string BackupFileName(const std::string& prefix, std::uint32_t scanCount,
                           const std::string& extension) {
    char count[16];
    // %-3d left-aligns in at least three places: 5 gives "5  ", 42 gives "42 " and 1000 gives
    // "1000". For example, prefix "bk" and extension "SPE" give "bk5  .SPE".
    std::snprintf(count, sizeof count, "%-3d", static_cast<int>(scanCount));
    return prefix + count + "." + extension;
}

std::string BackupFilePath(const std::string& directory, const std::string& prefix,
                           std::uint32_t scanCount, const std::string& extension) {
    const std::string name = BackupFileName(prefix, scanCount, extension);
    const std::string dir = backupDirectory(directory);
    if (dir.size() == 2 && dir[1] == ':') {
        return dir + "\\" + name;  // "C:" alone names the drive's current folder, not its root
    }
    return QDir::toNativeSeparators(QDir(qPath(dir)).filePath(qPath(name))).toStdString();
}

bool IsBlankPrefix(const std::string& prefix) {
    // An empty prefix, or one made only of spaces and tabs, counts as blank.
    return prefix.find_first_not_of(" \t") == std::string::npos;
}

bool IsBackupFileName(const std::string& name, const std::string& prefix,
                      const std::string& extension) {
    if (IsBlankPrefix(prefix) || name.size() <= prefix.size() ||
        name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    const std::string tail = "." + extension;
    // At least one character must fit between the prefix and the "." + extension tail.
    if (name.size() < prefix.size() + tail.size() + 1 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    const std::string field = name.substr(prefix.size(), name.size() - prefix.size() - tail.size());
    // "%-3d": digits, then blanks up to three places.
    const std::size_t digits = field.find_first_not_of("0123456789");
    const std::size_t n = digits == std::string::npos ? field.size() : digits;
    // %d never writes leading zeros, so a field with no digits, or one starting with 0 and longer
    // than one digit, is rejected.
    if (n == 0 || (n > 1 && field[0] == '0')) {
        return false;
    }
    const std::size_t blanks = field.size() - n;
    // Everything after the digits must be spaces.
    if (field.find_first_not_of(' ', n) != std::string::npos) {
        return false;
    }
    // The padding must match the digit count: 1 digit needs 2 blanks, 2 digits need 1, and 3 or
    // more need none. For example, "bk7 .SPE" is rejected.
    return blanks == (n < 3 ? 3 - n : 0);
}

std::optional<int> EraseBackupFiles(const std::string& directory, const std::string& prefix,
                                    const std::string& extension) {
    if (IsBlankPrefix(prefix)) {
        return std::nullopt;
    }
    const QDir dir(qPath(backupDirectory(directory)));
    int erased = 0;
    // Hidden and system files are included; subdirectories are not listed.
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (IsBackupFileName(file.fileName().toStdString(), prefix, extension) &&
            QFile::remove(file.absoluteFilePath())) {
            ++erased;
        }
    }
    // This still returns an engaged optional when nothing matched, so callers that test it only
    // see a blank prefix as a refusal.
    return erased;
}

std::optional<std::string> WriteBackup(const BackupRequest& request) {
    std::string bytes;
    // The whole file is serialised in memory before the atomic write.
    request.spectrum.WriteToFile(bytes, request.structure);
    return writeFileAtomically(request.path, bytes, true);
}

void CBackupThread::onMessage(Message& message) {
    if (message.id != msg::WM_BACKUP_SAVE) {
        return;
    }
    // Messages without a BackupRequest payload are ignored.
    const BackupRequest* request = message.payloadAs<BackupRequest>();
    if (!request) {
        return;
    }
    if (auto failure = WriteBackup(*request)) {
        window_.post(makeMessage(msg::WM_BACKUP_FAILED, 0, 0,
                                 BackupFailure{request->path, std::move(*failure)}));
    }
}

BackupPart::BackupPart(CSpectrumwnd& window) : w_(window) {
    // Every accumulated frame triggers a check; BackupCheck decides whether this scan count is
    // due.
    w_.state().onFrameAccumulated([this](const GatheredScan&) { BackupCheck(); });
    w_.state().onRunStarted([this](RunKind kind) {
        const Settings& s = w_.settings();
        if (kind == RunKind::Acquisition && s.back_enable && s.clean_back_anytime) {
            // The result is ignored here, so a blank prefix silently erases nothing before the
            // run.
            EraseBackupFiles(s.backup_dir, s.backup_extension, s.fileStructure.defaultExt);
        }
    });
    w_.addMessageHandler(msg::WM_BACKUP_FAILED, [this](Message& m) { onFailed(m); });
    w_.addCommand(cmd::kEraseBackups, [this] { EraseAllCommand(); });
}

BackupPart::~BackupPart() = default;

void BackupPart::BackupCheck() {
    const Settings& s = w_.settings();
    const CKavroSpectrum& spectrum = w_.state().spectrum();
    // A backup is due when the scan count is a multiple of the step, for example at 100, 200 and
    // so on with a step of 100. A step of 0 returns before the modulo.
    if (!s.back_enable || s.backup_step == 0 || spectrum.scanCount % s.backup_step != 0) {
        return;
    }
    if (!thread_) {
        // The thread is created on the first backup and then kept for the part's lifetime.
        thread_ = std::make_unique<MessageThread>(std::make_unique<CBackupThread>(w_));
        thread_->start();
    }
    BackupRequest request{
        spectrum,
        BackupFilePath(s.backup_dir, s.backup_extension,
                       static_cast<std::uint32_t>(spectrum.scanCount), s.fileStructure.defaultExt),
        s.fileStructure};
    // channelTime is set on the request's copy only; the window's spectrum keeps its own.
    request.spectrum.channelTime = 0.512 / request.spectrum.channels * request.spectrum.scanCount;
    // Run control is given the file name and count when the write is queued, before the thread has
    // written anything.
    w_.runControl().backupWritten(
        BackupFileName(s.backup_extension, static_cast<std::uint32_t>(spectrum.scanCount),
                       s.fileStructure.defaultExt),
        static_cast<std::uint32_t>(spectrum.scanCount));
    // The request is moved into the message, so the thread works on its own copy.
    thread_->post(makeMessage(msg::WM_BACKUP_SAVE, 0, 0, std::move(request)));
}

void BackupPart::onFailed(Message& m) {
    // Backups queued before the first failure fail too; the operator hears of it once.
    if (!w_.settings().back_enable) {
        return;
    }
    // Switching backups off here makes the later queued failures return early. The setup is then
    // saved with backups disabled.
    w_.settings().back_enable = 0;
    w_.setup().SaveAll();
    if (const BackupFailure* failure = m.payloadAs<BackupFailure>()) {
        // The path and reason go to stderr; the operator sees only the general message.
        std::fprintf(stderr, "kavro: backup %s not written: %s\n", failure->path.c_str(),
                     failure->reason.c_str());
    }
    w_.prompter().tell(kBackupFailed, PromptIcon::Stop);
}

void BackupPart::EraseAllCommand() {
    const Settings& s = w_.settings();
    if (!w_.prompter().askYesNo(formatted(kEraseQuestion, s.backup_dir.c_str()),
                                PromptIcon::Exclamation)) {
        return;
    }
    // Only a blank prefix yields no value; zero files erased still counts as done.
    if (!EraseBackupFiles(s.backup_dir, s.backup_extension, s.fileStructure.defaultExt)) {
        w_.prompter().tell(kBlankPrefix, PromptIcon::Exclamation);
    }
}
