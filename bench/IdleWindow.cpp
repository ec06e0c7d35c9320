// Idle benchmark: starts two window programs side by side on the current X display, leaves
// them alone, and counts over the same stretch of time how often each process woke up (context
// switches of all its threads) and how much processor time it took.
//
//   qm_idle_bench <seconds> <label>=<program> <label>=<program>
//
// Both start at once with HOME set to a fresh folder, are given a few seconds to map and paint,
// then are measured over <seconds>. Prints one line per program and one table row:
//   <label> wakeups_per_s <n> cpu_percent <p>
//   idle <first> wakeups_per_s <n> cpu_percent <p> <second> wakeups_per_s <n> cpu_percent <p> wakeups_ratio <r> cpu_ratio <r>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    constexpr auto settleTime = std::chrono::seconds (4);

    struct Program
    {
        std::string label, path;
        pid_t pid = -1;
    };

    struct Sample
    {
        long long switches = 0;   // voluntary and involuntary, of every thread
        long long ticks = 0;      // user and system time, of every thread
    };

    long long fieldOf (const std::string& statusFile, const char* name)
    {
        std::ifstream in (statusFile);
        std::string line;
        const auto key = std::string (name) + ":";

        while (std::getline (in, line))
            if (line.compare (0, key.size(), key) == 0)
                return std::atoll (line.c_str() + key.size());

        return 0;
    }

    Sample sample (pid_t pid)
    {
        Sample s;
        const auto base = "/proc/" + std::to_string (pid);

        // Threads come and go; those that ended take their counts with them, which for an idle
        // window (no thread starts or ends) changes nothing.
        if (auto* tasks = opendir ((base + "/task").c_str()))
        {
            while (auto* entry = readdir (tasks))
            {
                if (entry->d_name[0] == '.')
                    continue;

                const auto status = base + "/task/" + entry->d_name + "/status";
                s.switches += fieldOf (status, "voluntary_ctxt_switches") + fieldOf (status, "nonvoluntary_ctxt_switches");
            }

            closedir (tasks);
        }

        // Fields 14 and 15 of stat, after the command name in parentheses.
        std::ifstream statFile (base + "/stat");
        std::string stat ((std::istreambuf_iterator<char> (statFile)), std::istreambuf_iterator<char>());
        const auto afterName = stat.rfind (')');

        if (afterName != std::string::npos)
        {
            std::istringstream fields (stat.substr (afterName + 2));
            std::string field;

            for (int index = 3; fields >> field; ++index)
            {
                if (index == 14 || index == 15)
                    s.ticks += std::atoll (field.c_str());

                if (index == 15)
                    break;
            }
        }

        return s;
    }

    pid_t start (const std::string& path, const std::string& home)
    {
        const pid_t pid = fork();

        if (pid == 0)
        {
            const int devNull = open ("/dev/null", O_WRONLY);
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);
            setenv ("HOME", home.c_str(), 1);
            execl (path.c_str(), path.c_str(), static_cast<char*> (nullptr));
            _exit (127);
        }

        return pid;
    }

    bool running (pid_t pid)
    {
        int status = 0;
        return waitpid (pid, &status, WNOHANG) == 0;
    }
}

int main (int argc, char** argv)
{
    if (argc != 4 || std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "usage: qm_idle_bench <seconds> <label>=<program> <label>=<program> (with DISPLAY set)\n");
        return 2;
    }

    const auto seconds = std::atoi (argv[1]);

    if (seconds <= 0)
    {
        std::fprintf (stderr, "qm_idle_bench: give a number of seconds above 0\n");
        return 2;
    }

    std::vector<Program> programs;

    for (int i = 2; i < argc; ++i)
    {
        const std::string argument (argv[i]);
        const auto equals = argument.find ('=');

        if (equals == std::string::npos)
        {
            std::fprintf (stderr, "qm_idle_bench: %s is not <label>=<program>\n", argv[i]);
            return 2;
        }

        programs.push_back ({ argument.substr (0, equals), argument.substr (equals + 1) });
    }

    char homeTemplate[] = "/tmp/qm_idle_bench.XXXXXX";

    if (mkdtemp (homeTemplate) == nullptr)
    {
        std::perror ("qm_idle_bench: mkdtemp");
        return 1;
    }

    for (auto& program : programs)
        program.pid = start (program.path, homeTemplate);

    std::this_thread::sleep_for (settleTime);

    std::vector<Sample> before;
    for (const auto& program : programs)
        before.push_back (sample (program.pid));

    const auto startTime = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::seconds (seconds));
    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - startTime).count();

    std::vector<double> wakeups, cpu;
    bool allRan = true;
    const auto ticksPerSecond = (double) sysconf (_SC_CLK_TCK);

    for (size_t i = 0; i < programs.size(); ++i)
    {
        allRan = allRan && running (programs[i].pid);
        const auto after = sample (programs[i].pid);
        wakeups.push_back ((double) (after.switches - before[i].switches) / elapsed);
        cpu.push_back (100.0 * (double) (after.ticks - before[i].ticks) / ticksPerSecond / elapsed);
        std::printf ("%s wakeups_per_s %.0f cpu_percent %.2f\n", programs[i].label.c_str(), wakeups[i], cpu[i]);
    }

    for (const auto& program : programs)
    {
        kill (program.pid, SIGTERM);
        waitpid (program.pid, nullptr, 0);
    }

    const std::string removeHome = std::string ("rm -rf '") + homeTemplate + "'";
    if (std::system (removeHome.c_str()) != 0)
        std::fprintf (stderr, "qm_idle_bench: could not remove %s\n", homeTemplate);

    if (! allRan)
    {
        std::fprintf (stderr, "qm_idle_bench: a program ended before the measurement did\n");
        return 1;
    }

    const auto ratio = [] (double a, double b) { return b > 0.0 ? a / b : 0.0; };
    std::printf ("idle %ds %s wakeups_per_s %.0f cpu_percent %.2f %s wakeups_per_s %.0f cpu_percent %.2f wakeups_ratio %.2f cpu_ratio %.2f\n",
                 seconds, programs[0].label.c_str(), wakeups[0], cpu[0], programs[1].label.c_str(), wakeups[1], cpu[1],
                 ratio (wakeups[0], wakeups[1]), ratio (cpu[0], cpu[1]));
    return 0;
}
