#include <QCoreApplication>
#include <clocale>

#include "kavro_tool.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Numbers in files and on standard output always take a period.
    std::setlocale(LC_NUMERIC, "C");
    return runKavroTool(argc, argv);
}
