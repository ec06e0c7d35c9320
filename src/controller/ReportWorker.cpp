/*
 * Makes reports on a worker thread started by the first request; each request replaces any pending
 * one under `lock` and gets a new generation number. The worker checks that number between formats
 * and drops the rest of a replaced request. Reports reach the owner's thread through
 * `deliverLater`, and a last posted step records the finished generation, which `isSettled`
 * compares with `requestedGeneration`.
 */
#include "controller/ReportWorker.h"

#include <system_error>

ReportWorker::ReportWorker (Post postToUse, Make makeToUse, Deliver deliverToUse)
    : post (std::move (postToUse)), make (std::move (makeToUse)), deliver (std::move (deliverToUse)),
      alive (std::make_shared<ReportWorker*> (this)), token (alive)
{
}

ReportWorker::~ReportWorker()
{
    {
        const std::lock_guard<std::mutex> guard { lock };
        // Set under the lock, so the worker's wait wakes and `isSuperseded` returns true, ending a
        // request midway.
        stopping = true;
        pending.reset();
    }

    wake.notify_all();
    // Reset before joining, so functions still queued on the owner's thread do nothing once the
    // worker is gone.
    alive.reset();

    if (thread.joinable())
        thread.join();
}

void ReportWorker::request (FormatReporter::Inputs inputs)
{
    // Only the owner's thread touches this counter, so it needs no lock.
    const auto generation = ++requestedGeneration;

    {
        const std::lock_guard<std::mutex> guard { lock };
        pending = std::move (inputs);
        pendingGeneration = generation;
    }

    if (! thread.joinable())
    {
        try
        {
            // Started on the first request only; later requests just notify the running thread.
            thread = std::thread ([this] { work(); });
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the reports are made here, late rather than never.
            const auto inputsNow = std::exchange (pending, std::nullopt);

            for (int format = 0; format < Formats::count; ++format)
                deliver (make (*inputsNow, format, true));

            // Delivered here directly, so `isSettled` is true at once.
            deliveredGeneration = generation;
            return;
        }
    }

    wake.notify_all();
}

bool ReportWorker::isSuperseded (std::uint64_t generation)
{
    const std::lock_guard<std::mutex> guard { lock };
    return stopping || pendingGeneration != generation;
}

void ReportWorker::deliverLater (std::function<void()> function)
{
    post ([weak = token, function = std::move (function)]
    {
        if (weak.lock() != nullptr)
            function();
    });
}

void ReportWorker::work()
{
    for (;;)
    {
        FormatReporter::Inputs inputs;
        std::uint64_t generation = 0;

        {
            std::unique_lock<std::mutex> guard { lock };
            // The predicate covers spurious wakes and a request made before the wait began.
            wake.wait (guard, [this] { return stopping || pending.has_value(); });

            if (stopping)
                return;

            inputs = std::move (*pending);
            pending.reset();
            generation = pendingGeneration;
        }

        // The quick part of every format first, so that no row waits for another's binaries.
        for (const auto checkBinaries : { false, true })
        {
            // Checked before each make, so a replaced request stops within one report.
            for (int format = 0; format < Formats::count && ! isSuperseded (generation); ++format)
            {
                auto report = make (inputs, format, checkBinaries);

                // A report of inputs since replaced would show folders no longer in use.
                if (! isSuperseded (generation))
                    deliverLater ([this, report = std::move (report)]() mutable { deliver (std::move (report)); });
            }
        }

        // Posted after the reports, so it runs after they are delivered. For example, after
        // requests 1 and 2 the rest of 1 is dropped, 2 is delivered, and delivered becomes 2,
        // equal to requested.
        if (! isSuperseded (generation))
            deliverLater ([this, generation] { deliveredGeneration = generation; });
    }
}
