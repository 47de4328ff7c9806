// Writes the kill test's backups in a loop, through the code the backup thread runs, until it
// is killed. Argument: the backup directory.
#include <cstdio>

#include "backup_kill_pattern.h"
#include "window/acquisition/backup.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: backup_writer_child DIRECTORY\n");
        return 2;
    }
    for (std::uint32_t generation = 1;; ++generation) {
        for (const std::uint32_t scans : kKillTestScans) {
            BackupRequest request{killTestSpectrum(generation, scans),
                                  BackupFilePath(argv[1], "BCK", scans, "DAT"), FileStructure{}};
            if (const auto failure = WriteBackup(request)) {
                std::fprintf(stderr, "%s\n", failure->c_str());
                return 1;
            }
        }
        if (generation == 1) {
            std::printf("written\n");
            std::fflush(stdout);
        }
    }
}
