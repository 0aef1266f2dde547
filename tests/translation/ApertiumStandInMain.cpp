// Test-only program that stands in for apertium where the real one never
// misbehaves. It lists two modes for "-l" and otherwise acts by the name it
// is called under (the tests link it under these names):
//   echo     answers the document it read, unchanged
//   reverse  answers its paragraphs in reverse order
//   drop     leaves out the last paragraph
//   garbage  answers something that is not the document
//   exit1    reads the document and exits with 1
//   die      reads the document and kills itself
//   hang     starts a grandchild, writes "<own pid> <grandchild pid>" to
//            "<pid>.pids" beside itself, and waits for ever
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string readAll() {
    std::ostringstream in;
    in << std::cin.rdbuf();
    return in.str();
}

std::vector<std::string> paragraphs(const std::string& document) {
    std::vector<std::string> found;
    const std::string open = "<p id=\"";
    const std::string close = "</p>";
    std::size_t at = 0;
    while ((at = document.find(open, at)) != std::string::npos) {
        const std::size_t end = document.find(close, at);
        if (end == std::string::npos)
            break;
        found.push_back(document.substr(at, end + close.size() - at));
        at = end + close.size();
    }
    return found;
}

[[noreturn]] void hang(const std::string& self) {
    const pid_t grandchild = fork();
    if (grandchild == 0) {
        for (;;)
            pause();
    }
    const std::string folder = self.substr(0, self.find_last_of('/') + 1);
    const std::string name = folder + std::to_string(getpid()) + ".pids";
    {
        std::ofstream out(name + ".part");
        out << getpid() << ' ' << grandchild << '\n';
    }
    std::rename((name + ".part").c_str(), name.c_str());
    for (;;)
        pause();
}

} // namespace

int main(int argc, char** argv) {
    const std::string self = argv[0];
    const std::string behaviour = self.substr(self.find_last_of('/') + 1);
    if (argc == 2 && std::string(argv[1]) == "-l") {
        std::cout << "  eng-spa\n  spa-eng\n";
        return 0;
    }
    if (behaviour == "hang")
        hang(self);
    const std::string document = readAll();
    if (behaviour == "echo") {
        std::cout << document;
    } else if (behaviour == "reverse" || behaviour == "drop") {
        std::vector<std::string> found = paragraphs(document);
        if (behaviour == "reverse")
            std::reverse(found.begin(), found.end());
        else if (!found.empty())
            found.pop_back();
        for (const std::string& paragraph : found)
            std::cout << paragraph << '\n';
    } else if (behaviour == "garbage") {
        std::cout << "Segmentation fault in transfer module\n";
    } else if (behaviour == "exit1") {
        return 1;
    } else if (behaviour == "die") {
        std::raise(SIGKILL);
    } else {
        std::cerr << "unknown behaviour " << behaviour << '\n';
        return 2;
    }
    return 0;
}
