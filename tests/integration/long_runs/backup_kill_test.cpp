#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <random>
#include <set>

#include "backup_kill_pattern.h"
#include "window/acquisition/backup.h"

namespace {

int argc = 1;
char arg0[] = "backup_kill_test";
char* argv[] = {arg0, nullptr};

std::string readAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll().toStdString();
}

// Every file under a backup name must be one whole write: its bytes are exactly those of the
// generation its counts name. Returns the backup names present.
int leftTemporaries = 0;  // kills that caught a write half done

std::set<std::string> checkBackups(const QDir& dir, int kill) {
    std::set<std::string> names;
    for (const QString& entry : dir.entryList(QDir::Files)) {
        const std::string name = entry.toStdString();
        std::uint32_t scans = 0;
        for (const std::uint32_t s : kKillTestScans) {
            if (name == BackupFileName("BCK", s, "DAT")) {
                scans = s;
            }
        }
        if (scans == 0) {
            EXPECT_TRUE(entry.endsWith(".tmp")) << "kill " << kill << ": stray file " << name;
            ++leftTemporaries;
            continue;
        }
        names.insert(name);
        const std::string bytes = readAll(dir.filePath(entry));
        CKavroSpectrum read;
        read.ReadFromFile(bytes, FileStructure{});
        EXPECT_EQ(read.channels, 1024) << "kill " << kill << ": " << name;
        if (read.counts.empty()) {
            continue;
        }
        const std::uint32_t generation = read.counts[0] / scans;
        std::string expected;
        killTestSpectrum(generation, scans).WriteToFile(expected, FileStructure{});
        EXPECT_EQ(bytes, expected) << "kill " << kill << ": " << name << " is not one whole write";
    }
    return names;
}

}  // namespace

// SIGKILL at random moments of a process writing backups: every file under a backup name is a
// complete backup, and a backup once there never disappears.
TEST(BackupKill, EveryBackupFileIsCompleteOrAbsentAfterAnyKill) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(20261213);
    std::set<std::string> before;
    int killedWhileWriting = 0;
    for (int kill = 0; kill < 60; ++kill) {
        QProcess child;
        child.start(KAVRO_BACKUP_WRITER, {dir.path()});
        ASSERT_TRUE(child.waitForStarted());
        // Half the kills land among the first writes, half once every name exists.
        if (kill % 2 == 1) {
            ASSERT_TRUE(child.waitForReadyRead(10000)) << child.readAllStandardError().data();
        }
        QThread::usleep(std::uniform_int_distribution<int>(0, 30000)(random));
        if (child.state() == QProcess::Running) {
            ++killedWhileWriting;
        }
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        const std::set<std::string> after = checkBackups(QDir(dir.path()), kill);
        for (const QString& name : QDir(dir.path()).entryList({"*.tmp"}, QDir::Files)) {
            QFile::remove(QDir(dir.path()).filePath(name));  // the next kill's count starts clean
        }
        for (const std::string& name : before) {
            EXPECT_TRUE(after.count(name)) << "kill " << kill << " lost " << name;
        }
        before = after;
    }
    EXPECT_GE(killedWhileWriting, 50);
    std::printf("%d of %d kills caught a backup half written\n", leftTemporaries,
                killedWhileWriting);
    EXPECT_EQ(before.size(), std::size(kKillTestScans));
}
