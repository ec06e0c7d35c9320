#pragma once

#include "controller/FormatReporter.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

/** Makes the formats' reports on a thread of its own and hands each to its owner's thread as
    it is done: first every format's state and folder warnings, then, format by format, the
    binaries' check, which may take longer. A request made while one is under way replaces what
    is left of it, so the owner always ends with reports of the disk as it was after its last
    request.

    Its owner's thread makes it, requests and destroys it; `post` hands a function to that
    thread (the window's message loop). Nothing posted reaches a worker that has gone. */
class ReportWorker final
{
public:
    /** Hands a function to the owner's thread, to be called there later. Any thread calls it. */
    using Post = std::function<void (std::function<void()>)>;

    /** How a report is made; FormatReporter::make unless a test stands in. Called on the
        worker's thread. */
    using Make = std::function<FormatReport (const FormatReporter::Inputs&, int format, bool checkBinaries)>;

    /** Called on the owner's thread with each report made. */
    using Deliver = std::function<void (FormatReport)>;

    ReportWorker (Post, Make, Deliver);

    /** Waits for the report being made, if any: its reads are bounded (FormatReporter). */
    ~ReportWorker();

    /** Asks for every format's report from these inputs. */
    void request (FormatReporter::Inputs);

    /** True when every report requested so far has been delivered. */
    bool isSettled() const noexcept         { return deliveredGeneration == requestedGeneration; }

private:
    void work();

    /** True when a newer request waits: what is left of the current one is dropped. */
    bool isSuperseded (std::uint64_t generation);

    void deliverLater (std::function<void()>);

    Post post;
    Make make;
    Deliver deliver;

    // The owner's thread's own.
    std::uint64_t requestedGeneration = 0, deliveredGeneration = 0;

    // Shared with the worker's thread under `lock`.
    std::mutex lock;
    std::condition_variable wake;
    std::optional<FormatReporter::Inputs> pending;
    std::uint64_t pendingGeneration = 0;
    bool stopping = false;

    // Posted functions hold it weakly: once it is gone, they do nothing. The worker's thread
    // copies `token`, which never changes, while the owner's thread resets `alive`.
    std::shared_ptr<ReportWorker*> alive;
    const std::weak_ptr<ReportWorker*> token;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (ReportWorker)
};
