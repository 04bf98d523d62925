// Writes the program icon as DIR/NxN/apps/tidewell.png for each size N given, in the layout of the
// hicolor icon theme, so that the menu shows the picture the window shows.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QPixmap>

#include "shell/pictures.h"

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tw_icons DIR SIZE...\n");
        return 2;
    }
    QApplication application(argc, argv);
    const std::string directory = argv[1];
    for (int i = 2; i < argc; ++i) {
        int size = 0;
        const char* end = argv[i] + std::strlen(argv[i]);
        if (std::from_chars(argv[i], end, size).ptr != end || size <= 0) {
            std::fprintf(stderr, "tw_icons: not a size: %s\n", argv[i]);
            return 2;
        }
        const std::string folder = directory + "/" + argv[i] + "x" + argv[i] + "/apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const std::string path = folder + "/tidewell.png";
        if (error || !ProgramIconImage(size).save(QString::fromStdString(path), "PNG")) {
            std::fprintf(stderr, "tw_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
