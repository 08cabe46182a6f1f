// Runs commands in paired rounds and prints one Markdown table row for each: the median time and
// peak memory, and the first command's time as a multiple of each other's, as the median and the
// range of the ratios of the rounds (each ratio compares two runs of the same round). A warm-up
// round comes first and is not counted; each round starts with another command, so none always runs
// first or after the same one. The first row also gives the load average (one minute) before the
// first round and after the last.
//   bench_compare [--marks NAME,...] [--results FILE] TITLE ROUNDS NAME=COMMAND [NAME=COMMAND ...]
// Each command runs through /bin/sh -c (put "exec" first so that the shell does not count), its
// output into a pipe. A command that measures itself prints a line
//   measured: time=SECONDS peak=MIB [NAME=SECONDS ...]
// and those figures count instead of its wall time and peak resident memory; the marks named with
// --marks get columns of their own, before the time. --results appends each row to FILE as
// tab-separated fields (title, name, time, peak MiB, ratio median, min, max) for bench.sh's goals.
// A command that fails stops the comparison.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Run {
    double seconds = 0;
    double mebibytes = 0;
    std::map<std::string, double> marks;
};

struct Command {
    std::string name;
    std::string line;
    std::vector<Run> runs;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    return load;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

// The figures of a "measured:" line, if the output has one.
void ReadMeasured(const std::string& output, Run& run)
{
    for (const auto& line : Split(output, '\n')) {
        if (line.rfind("measured:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(9));
        for (std::string field; fields >> field;) {
            const auto equals = field.find('=');
            const std::string name = field.substr(0, equals);
            const double value = std::atof(field.c_str() + equals + 1);
            if (name == "time")
                run.seconds = value;
            else if (name == "peak")
                run.mebibytes = value;
            else
                run.marks[name] = value;
        }
    }
}

bool RunOnce(const Command& command, Run& run)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return false;
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execl("/bin/sh", "sh", "-c", command.line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string output;
    char buffer[65536];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(got));
        if (output.size() > 2 * sizeof buffer) // the "measured:" line is the last one
            output.erase(0, output.size() - sizeof buffer);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed: %s\n", command.name.c_str(), command.line.c_str());
        return false;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.mebibytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    ReadMeasured(output, run);
    return true;
}

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> marks;
    std::string resultsFile;
    int next = 1;
    for (; next + 1 < argc && std::string(argv[next]).rfind("--", 0) == 0; next += 2) {
        if (std::string(argv[next]) == "--marks")
            marks = Split(argv[next + 1], ',');
        else if (std::string(argv[next]) == "--results")
            resultsFile = argv[next + 1];
        else
            return 2;
    }
    if (argc - next < 3)
        return 2;
    const std::string title = argv[next];
    const int rounds = std::atoi(argv[next + 1]);
    std::vector<Command> commands;
    for (int i = next + 2; i < argc; ++i) {
        const std::string nameAndCommand = argv[i];
        const auto equals = nameAndCommand.find('=');
        commands.push_back(Command{nameAndCommand.substr(0, equals), nameAndCommand.substr(equals + 1), {}});
    }

    const double loadBefore = LoadAverage();
    for (int round = -1; round < rounds; ++round) { // round -1 warms up
        for (std::size_t i = 0; i < commands.size(); ++i) {
            auto& command = commands[(i + static_cast<std::size_t>(std::max(round, 0))) % commands.size()];
            Run run;
            if (!RunOnce(command, run))
                return 1;
            if (round >= 0)
                command.runs.push_back(run);
        }
    }
    const double loadAfter = LoadAverage();

    std::ofstream results;
    if (!resultsFile.empty())
        results.open(resultsFile, std::ios::app);
    const auto& ours = commands.front().runs;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const auto& runs = commands[i].runs;
        std::vector<double> seconds;
        std::vector<double> mebibytes;
        std::vector<double> ratios;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            seconds.push_back(runs[r].seconds);
            mebibytes.push_back(runs[r].mebibytes);
            ratios.push_back(ours[r].seconds / runs[r].seconds);
        }
        std::string markColumns;
        for (const auto& mark : marks) {
            std::vector<double> values;
            for (const auto& run : runs)
                values.push_back(run.marks.count(mark) != 0 ? run.marks.at(mark) : 0);
            markColumns +=
                " " + (values.empty() || values.front() == 0 ? std::string("–") : Seconds(Median(values))) + " |";
        }
        const auto [least, most] = std::minmax_element(ratios.begin(), ratios.end());
        char ratio[64] = "";
        if (i > 0)
            std::snprintf(ratio, sizeof ratio, "%.2f× (%.2f–%.2f)", Median(ratios), *least, *most);
        char load[32] = "";
        if (i == 0)
            std::snprintf(load, sizeof load, "%.2f → %.2f", loadBefore, loadAfter);
        std::printf("| %s | %s |%s %s | %.1f MiB | %s | %s |\n", i == 0 ? title.c_str() : "", commands[i].name.c_str(),
                    markColumns.c_str(), Seconds(Median(seconds)).c_str(), Median(mebibytes), ratio, load);
        if (results.is_open())
            results << title << '\t' << commands[i].name << '\t' << Median(seconds) << '\t' << Median(mebibytes) << '\t'
                    << Median(ratios) << '\t' << *least << '\t' << *most << '\n';
    }
    return 0;
}
