// seekwright-docs DIR VERSION: writes the manual page and the shell
// completions into DIR, for the build to install.
#include <fstream>
#include <iostream>
#include <string>

#include "cli/Manual.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: seekwright-docs DIR VERSION\n";
        return 2;
    }
    const std::string dir = argv[1];
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"seekwright.1", ManPage(argv[2])},
        {"seekwright.bash", BashCompletion()},
        {"_seekwright", ZshCompletion()},
        {"seekwright.fish", FishCompletion()},
    };
    for (const auto& file : files) {
        std::ofstream out(dir + "/" + file.name, std::ios::binary);
        out << file.text;
        out.close();
        if (!out) {
            std::cerr << "seekwright-docs: cannot write " << dir << "/" << file.name << "\n";
            return 1;
        }
    }
    return 0;
}
