// Runs commands alternately, round after round, and prints the median wall time and peak memory of
// each, with the first command's time as a multiple of each other's.
//   bench_compare TITLE ROUNDS NAME=COMMAND [NAME=COMMAND ...]
// Each command runs through /bin/sh -c (put "exec" first so that the shell does not count); its
// output goes to /dev/null. A command that fails stops the comparison.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Command {
    std::string name;
    std::string line;
    std::vector<double> seconds;
    std::vector<double> mebibytes;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool RunOnce(Command& command)
{
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        ::execl("/bin/sh", "sh", "-c", command.line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed: %s\n", command.name.c_str(), command.line.c_str());
        return false;
    }
    command.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    command.mebibytes.push_back(static_cast<double>(usage.ru_maxrss) / 1024.0);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const std::string title = argv[1];
    const int rounds = std::atoi(argv[2]);
    std::vector<Command> commands;
    for (int i = 3; i < argc; ++i) {
        const std::string nameAndCommand = argv[i];
        const auto equals = nameAndCommand.find('=');
        commands.push_back(Command{nameAndCommand.substr(0, equals), nameAndCommand.substr(equals + 1), {}, {}});
    }
    for (int round = 0; round < rounds; ++round) {
        for (auto& command : commands) {
            if (!RunOnce(command))
                return 1;
        }
    }
    const double first = Median(commands.front().seconds);
    std::printf("| %s | %s | %.3f s | %.1f MiB | |\n", title.c_str(), commands.front().name.c_str(), first,
                Median(commands.front().mebibytes));
    for (std::size_t i = 1; i < commands.size(); ++i) {
        const double seconds = Median(commands[i].seconds);
        std::printf("| | %s | %.3f s | %.1f MiB | %.2f× |\n", commands[i].name.c_str(), seconds,
                    Median(commands[i].mebibytes), first / seconds);
    }
    return 0;
}
