// Start-up benchmark: starts each program in turn, many times, and measures the time from the
// process start to its window being mapped, and to the window's first paint, on the current X
// display (run it in a private Xvfb started with -br, so that an unpainted window is black).
//
//   qm_window_watch <runs> <label>=<program> [<label>=<program> ...]
//
// Runs alternate between the programs so that drift on the machine affects all alike; one
// discarded warm-up run of each comes first. Prints one line per program:
//   <label> mapped_ms <median> painted_ms <median> painted_min <min> painted_max <max>

#include "Median.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr auto timeout = std::chrono::seconds (30);
    constexpr useconds_t pollInterval = 1000;

    struct Program
    {
        std::string label, path;
        std::vector<double> firstMappedMs, mappedMs, paintedMs;
    };

    double millisecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    // A window can vanish while it is being read; that only means "not painted yet".
    int ignoreErrors (Display*, XErrorEvent*) { return 0; }

    pid_t start (const std::string& path)
    {
        const pid_t pid = fork();

        if (pid == 0)
        {
            const int devNull = open ("/dev/null", O_WRONLY);
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);
            execl (path.c_str(), path.c_str(), static_cast<char*> (nullptr));
            _exit (127);
        }

        return pid;
    }

    bool hasPaintedPixels (Display* display, Window window)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (display, window, &attributes) == 0)
            return false;

        XImage* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                                   AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;

        bool painted = false;

        for (int y = 0; y < image->height && ! painted; ++y)
        {
            if (image->bits_per_pixel == 32)
            {
                // The usual Xvfb depth: read the row directly rather than pixel by pixel.
                const auto* row = reinterpret_cast<const unsigned char*> (image->data) + y * image->bytes_per_line;

                for (int x = 0; x < image->width && ! painted; ++x)
                {
                    std::uint32_t pixel;
                    std::memcpy (&pixel, row + 4 * x, sizeof (pixel));
                    painted = (pixel & 0xffffff) != 0;
                }
            }
            else
            {
                for (int x = 0; x < image->width && ! painted; ++x)
                    painted = (XGetPixel (image, x, y) & 0xffffff) != 0;
            }
        }

        XDestroyImage (image);
        return painted;
    }

    bool isMainWindowSized (Display* display, Window window)
    {
        constexpr int minimumSide = 100;
        XWindowAttributes attributes;
        return XGetWindowAttributes (display, window, &attributes) != 0
            && attributes.width >= minimumSide && attributes.height >= minimumSide;
    }

    // Follows the program's top-level window: a window can be mapped and then replaced by
    // another before anything is drawn (JUCE recreates a window whose native style changes),
    // so the times are those of the window that is finally painted.
    struct Watch
    {
        Window window = None;
        double firstMappedMs = -1.0, mappedMs = -1.0, paintedMs = -1.0;

        void handle (Display* display, Window root, const XEvent& event, double now)
        {
            if (event.type == MapNotify && event.xmap.event == root && ! event.xmap.override_redirect
                && isMainWindowSized (display, event.xmap.window))
            {
                window = event.xmap.window;
                mappedMs = now;

                if (firstMappedMs < 0.0)
                    firstMappedMs = now;
            }
            else if ((event.type == UnmapNotify && event.xunmap.window == window)
                     || (event.type == DestroyNotify && event.xdestroywindow.window == window))
            {
                window = None;
            }
        }
    };

    bool measure (Display* display, Window root, Program& program, bool keep)
    {
        XSync (display, True);

        const auto started = Clock::now();
        const pid_t pid = start (program.path);
        pollfd connection { ConnectionNumber (display), POLLIN, 0 };
        Watch watch;

        while (watch.paintedMs < 0.0 && Clock::now() - started < timeout)
        {
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                watch.handle (display, root, event, millisecondsSince (started));
            }

            if (watch.window == None)
                poll (&connection, 1, 10);
            else if (hasPaintedPixels (display, watch.window))
                watch.paintedMs = millisecondsSince (started);
            else
                usleep (pollInterval);
        }

        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);

        if (watch.paintedMs < 0.0)
        {
            std::fprintf (stderr, "qm_window_watch: %s: no painted window within %lld s\n", program.label.c_str(),
                          (long long) timeout.count());
            return false;
        }

        if (keep)
        {
            program.firstMappedMs.push_back (watch.firstMappedMs);
            program.mappedMs.push_back (watch.mappedMs);
            program.paintedMs.push_back (watch.paintedMs);
        }

        return true;
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s <runs> <label>=<program>...\n", argv[0]);
        return 2;
    }

    const int runs = std::atoi (argv[1]);
    std::vector<Program> programs;

    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto equals = arg.find ('=');
        if (equals == std::string::npos)
            return 2;
        programs.push_back ({ arg.substr (0, equals), arg.substr (equals + 1), {}, {}, {} });
    }

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "qm_window_watch: cannot open the display\n");
        return 1;
    }

    XSetErrorHandler (ignoreErrors);
    const Window root = DefaultRootWindow (display);
    XSelectInput (display, root, SubstructureNotifyMask);

    for (int run = 0; run <= runs; ++run)
        for (auto& program : programs)
            if (! measure (display, root, program, run > 0))
                return 1;

    for (const auto& program : programs)
        std::printf ("%s mapped_ms %.1f painted_ms %.1f painted_min %.1f painted_max %.1f first_mapped_ms %.1f\n",
                     program.label.c_str(), median (program.mappedMs), median (program.paintedMs),
                     *std::min_element (program.paintedMs.begin(), program.paintedMs.end()),
                     *std::max_element (program.paintedMs.begin(), program.paintedMs.end()),
                     median (program.firstMappedMs));

    XCloseDisplay (display);
    return 0;
}
