#include "route_estimate.h"

#include "route_sweeps.h"
#include "sampled_sweep.h"
#include "search_budget.h"
#include "worker_crew.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Frontiers the first repetition keeps a layer: enough to time the others
// by, few enough to take a small share of the time.
constexpr std::size_t PilotKeep = 256;
constexpr std::size_t MostKeep = std::size_t{1} << 20;
// A repetition that keeps twice the frontiers takes about this much longer.
constexpr double GrowthPerDoubling = 2.2;
// The repetitions still running at this share of the estimate's time are
// stopped, once two are done: it is made of those done. Its time is a
// promise to the user, and a late repetition adds little.
constexpr double OverTime = 1.0;
// What a frontier takes on a sweep of `lanes` lanes, about, on a machine of
// 2026: the pace a repeatable plan assumes.
constexpr double StatesBaseSeconds = 40e-9;
constexpr double LaneSeconds = 3e-9;
// A repetition among others on every core runs up to this much slower than
// one alone.
constexpr double ParallelSlowdown = 1.5;
// The most repetitions of one sweep.
constexpr int MostRepetitions = 4096;
// Fewer repetitions make an interval too unsure of its own width.
constexpr int LeastRepetitions = 12;
// The share of the time the planned repetitions are meant to take: the
// pilot runs alone, and repetitions on every core at once run up to twice
// as slow as it, more on a loaded machine.
constexpr double PlannedShare = 0.35;

Clock::duration Seconds(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::uint64_t SeedOf(std::uint64_t seed, int sweep, int repetition)
{
    // SplitMix64 of the three: neighbouring seeds give unrelated streams.
    std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * (static_cast<std::uint64_t>(sweep) << 32 |
                                                      static_cast<std::uint32_t>(repetition));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The mean of one sweep's repetitions and how far below and above it the
// routes lie at 95 %.
struct SweepMean {
    WideReal mean;
    WideReal below;
    WideReal above;
    int repetitions = 0;
    bool everyState = false;
};

// How far below and above the mean of `values` its 95 % interval reaches
// where the values' logarithms are spread as a normal's (Cox's interval for
// the mean of a lognormal, the repetitions that found nothing counted by
// their share). Sampled down to few frontiers a layer, a repetition is
// mostly far under the count and now and then far over it: the spread of a
// few such values says too little of the rare large ones, and Student's
// interval held open 8 x 8 in 64 % of 50 runs of 12 repetitions of 8
// frontiers, this one in 90 %. Where the values are close, the two agree.
std::pair<WideReal, WideReal> LognormalSpread(const std::vector<WideReal> &values,
                                              const WideReal &mean)
{
    std::vector<double> logs;
    for (const WideReal &v : values) {
        if (!v.isZero())
            logs.push_back(v.log2() * std::numbers::ln2);
    }
    const auto n = static_cast<double>(logs.size());
    if (logs.size() < 2 || mean.isZero())
        return {};
    double sum = 0;
    for (const double y : logs)
        sum += y;
    const double centre = sum / n;
    double squares = 0;
    for (const double y : logs)
        squares += (y - centre) * (y - centre);
    const double variance = squares / (n - 1);
    const double found = n / static_cast<double>(values.size());
    const double logMean = centre + variance / 2 + std::log(found);
    const double half = StudentT95(static_cast<int>(logs.size()) - 1) *
                        std::sqrt(variance / n + variance * variance / (2 * (n - 1)) +
                                  (1 - found) / (found * static_cast<double>(values.size())));
    // Both ends as distances from the mean, in log2 about it.
    const double top = (logMean + half) / std::numbers::ln2 - mean.log2();
    const double bottom = (logMean - half) / std::numbers::ln2 - mean.log2();
    const WideReal above =
        top > 60 ? WideReal::Exp2(top) * mean : mean * std::max(0.0, std::exp2(top) - 1);
    const WideReal below = mean * std::max(0.0, 1 - std::exp2(bottom));
    return {below, above};
}

SweepMean MeanOf(const std::vector<WideReal> &values, bool everyState)
{
    SweepMean m;
    m.repetitions = static_cast<int>(values.size());
    m.everyState = everyState;
    if (values.empty())
        return m;
    std::int64_t shift = 0;
    for (const WideReal &v : values) {
        if (!v.isZero())
            shift = std::max(shift, v.exponent());
    }
    double sum = 0;
    for (const WideReal &v : values)
        sum += v.scaledDown(shift);
    const double n = static_cast<double>(values.size());
    const double mean = sum / n;
    double squares = 0;
    for (const WideReal &v : values)
        squares += (v.scaledDown(shift) - mean) * (v.scaledDown(shift) - mean);
    m.mean = WideReal::Scaled(mean, shift);
    if (values.size() > 1 && !everyState) {
        // Student's interval, or the lognormal one where that is wider.
        const WideReal half = Sqrt(WideReal::Scaled(squares / (n - 1) / n, 2 * shift)) *
                              StudentT95(static_cast<int>(values.size()) - 1);
        const auto [below, above] = LognormalSpread(values, m.mean);
        m.below = std::max(half, below);
        m.above = std::max(half, above);
    }
    return m;
}

// The repetitions of one sampled sweep of `grid`.
class Repetitions {
public:
    Repetitions(const SweepGrid &grid, int sweep, const EstimateSettings &settings,
                SearchBudget &budget)
        : grid_(grid), sweep_(sweep), settings_(settings), budget_(budget)
    {
    }

    // All of them within about `seconds`, with `report` called on the
    // caller's thread after each.
    template <class Report> SweepMean run(double seconds, Report report)
    {
        const auto started = Clock::now();
        end_ = started + Seconds(seconds);
        deadline_ = started + Seconds(seconds * OverTime);
        lastDeadline_ = started + Seconds(seconds * 2 * OverTime);
        const int threads = static_cast<int>(std::max(1u, settings_.threads));
        repetitions_ =
            settings_.repetitions > 0 ? settings_.repetitions : std::max(LeastRepetitions, threads);
        const int rounds = (repetitions_ + threads - 1) / threads;
        // Probes of twice the frontiers each, on this thread, until the
        // next would not fit the time a repetition has; the last probe is
        // the first of the repetitions.
        std::size_t keep = settings_.keep != 0 ? settings_.keep : PilotKeep;
        const std::size_t most = std::min(MostKeep, mostKeptFor(threads));
        SampledRoutes probe;
        double probed = 0; // the probes' time, as the plan counts it
        for (;;) {
            const auto probing = Clock::now();
            probe = once(keep, 0);
            if (probe.everyState)
                return MeanOf({probe.routes}, true);
            // A fixed pace for a frontier of a sweep of so many lanes, as
            // measured here, where the plan must not follow the machine.
            const double took = settings_.repeatable
                                    ? static_cast<double>(probe.work) *
                                          (StatesBaseSeconds + LaneSeconds * grid_.lanes)
                                    : secondsSince(probing);
            probeSeconds_ = took;
            probed += took;
            const double left = seconds - (settings_.repeatable ? probed : secondsSince(started));
            const double each = std::max(0.0, left) * PlannedShare / rounds;
            if (settings_.keep != 0 || keep * 2 > most || took * GrowthPerDoubling > each)
                break;
            keep *= 2;
        }
        keep_ = keep;
        values_.push_back(probe.routes);
        everyState_ = false;
        runRest(report);
        return MeanOf(values_, everyState_);
    }
    std::size_t keep() const { return keep_; }

private:
    static double secondsSince(Clock::time_point t)
    {
        return std::chrono::duration<double>(Clock::now() - t).count();
    }

    // The most frontiers a layer that `threads` repetitions at once can keep
    // within half the meter's room: two layers, each with its children and
    // an index, of a byte a lane and a weight each.
    std::size_t mostKeptFor(int threads) const
    {
        const MemoryMeter &meter = budget_.memory();
        const std::size_t room = meter.limit() - std::min(meter.limit(), meter.used());
        const auto perState = static_cast<std::size_t>(grid_.lanes + 2 + 16 + 8) * 8;
        return std::max<std::size_t>(PilotKeep,
                                     room / 2 / perState / static_cast<std::size_t>(threads));
    }

    SampledRoutes once(std::size_t keep, int repetition)
    {
        keep_ = keep;
        const std::atomic<bool> never{false};
        try {
            SampledRoutes found =
                SampleSweep(grid_, keep, SeedOf(settings_.seed, sweep_, repetition),
                            budget_.memory(), settings_.stop != nullptr ? *settings_.stop : never);
            budget_.tick(StretchSteps);
            return found;
        } catch (const SampleStopped &) {
            budget_.tick(StretchSteps); // which ends the estimate
            throw;
        }
    }

    template <class Report> void runRest(Report report)
    {
        const int threads =
            std::min(static_cast<int>(std::max(1u, settings_.threads)), repetitions_);
        next_.store(static_cast<int>(values_.size()));
        // Repetitions beyond those planned only where their number is not set.
        const bool extend = settings_.repetitions == 0 && !settings_.repeatable;
        const int capacity = extend ? std::max(repetitions_, MostRepetitions) : repetitions_;
        std::vector<WideReal> done(static_cast<std::size_t>(capacity));
        std::vector<char> finished(static_cast<std::size_t>(capacity), 0);
        for (std::size_t i = 0; i < values_.size(); ++i) {
            done[i] = values_[i];
            finished[i] = 1;
        }
        const auto work = [&](int) {
            // Past the planned repetitions, more while one more fits the time.
            double last = probeSeconds_ * ParallelSlowdown;
            for (int r; !stop_.load() && (r = next_.fetch_add(1)) < capacity;) {
                if (r >= repetitions_ && (!extend || Clock::now() + Seconds(last) > end_))
                    return;
                try {
                    const auto began = Clock::now();
                    const SampledRoutes found = SampleSweep(
                        grid_, keep_, SeedOf(settings_.seed, sweep_, r), budget_.memory(), stop_);
                    last = secondsSince(began);
                    const std::lock_guard lock(mutex_);
                    done[static_cast<std::size_t>(r)] = found.routes;
                    finished[static_cast<std::size_t>(r)] = 1;
                    everyState_ = everyState_ && found.everyState;
                    ++finishedCount_;
                    if (found.everyState)
                        stop_.store(true); // the count itself: the others would repeat it
                } catch (const SampleStopped &) {
                    return;
                } catch (...) {
                    const std::lock_guard lock(mutex_);
                    if (!error_)
                        error_ = std::current_exception();
                    stop_.store(true);
                    return;
                }
            }
        };
        int reported = 0;
        const auto gather = [&] {
            // In the order of the repetitions, so that a seed gives one estimate.
            values_.clear();
            for (std::size_t i = 0; i < done.size(); ++i) {
                if (finished[i])
                    values_.push_back(done[i]);
            }
        };
        const auto turn = [&] {
            int now = 0;
            bool everyState = false;
            {
                const std::lock_guard lock(mutex_);
                now = finishedCount_;
                everyState = everyState_;
                if (now != reported)
                    gather();
            }
            if (now != reported) {
                reported = now;
                report(MeanOf(values_, everyState));
            }
            // Past its time the estimate is what the repetitions done make.
            const auto at = Clock::now();
            // A repeatable plan is made whole, however slow the machine.
            if (!settings_.repeatable && ((at >= deadline_ && now + 1 >= 2) || at >= lastDeadline_))
                stop_.store(true);
            budget_.tick(StretchSteps);
        };
        WorkerCrew crew(threads, work);
        crew.start();
        try {
            crew.wait(turn);
        } catch (...) {
            stop_.store(true);
            crew.wait([this] {
                try {
                    budget_.tick(StretchSteps);
                } catch (...) {
                }
            });
            throw;
        }
        gather();
        if (error_ && values_.size() < 2)
            std::rethrow_exception(error_);
    }

    const SweepGrid &grid_;
    const int sweep_;
    const EstimateSettings &settings_;
    SearchBudget &budget_;
    std::size_t keep_ = PilotKeep;
    int repetitions_ = 0;
    Clock::time_point end_; // the estimate's time
    Clock::time_point deadline_;
    double probeSeconds_ = 0;
    Clock::time_point lastDeadline_; // when even one value is enough
    std::vector<WideReal> values_;
    std::atomic<int> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    int finishedCount_ = 0;
    bool everyState_ = true; // no repetition had to sample
    std::exception_ptr error_;
};

// How far a sum of weights in doubles may lie from the count it stands for.
constexpr double DoubleRounding = 1e-12;

// The sum of the sweeps' means and the interval around it.
RouteEstimate EstimateOf(const std::vector<SweepMean> &sweeps, double seconds, std::size_t keep)
{
    RouteEstimate estimate;
    estimate.seconds = seconds;
    estimate.keep = keep;
    estimate.everyState = true;
    // The sweeps' errors are independent: their reaches add as squares.
    WideReal belowSquared;
    WideReal aboveSquared;
    int repetitions = 0;
    for (const SweepMean &s : sweeps) {
        estimate.value += s.mean;
        belowSquared += s.below * s.below;
        aboveSquared += s.above * s.above;
        estimate.everyState = estimate.everyState && s.everyState;
        if (!s.everyState)
            repetitions = repetitions == 0 ? s.repetitions : std::min(repetitions, s.repetitions);
    }
    estimate.repetitions = estimate.everyState ? 1 : repetitions;
    if (estimate.everyState) {
        // The count itself, as far as a double's mantissa holds it.
        estimate.low = estimate.value * (1 - DoubleRounding);
        estimate.high = estimate.value * (1 + DoubleRounding);
        return estimate;
    }
    if (repetitions < 2) {
        estimate.low = estimate.high = estimate.value;
        return estimate;
    }
    estimate.high = estimate.value + Sqrt(aboveSquared);
    // value - reach below, or 0
    const double below = 1 - Ratio(Sqrt(belowSquared), estimate.value);
    estimate.low = below > 0 ? estimate.value * below : WideReal();
    return estimate;
}

} // namespace

double StudentT95(int degreesOfFreedom)
{
    static constexpr double Table[] = {
        12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
        2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
        2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042,
    };
    if (degreesOfFreedom < 1)
        return INFINITY;
    if (degreesOfFreedom <= 30)
        return Table[degreesOfFreedom - 1];
    if (degreesOfFreedom <= 60)
        return 2.000 + (2.042 - 2.000) * (60 - degreesOfFreedom) / 30.0;
    return 1.96 + (2.000 - 1.96) * 60.0 / degreesOfFreedom;
}

RouteEstimate EstimateRoutes(const MapView &map, TPoint from, const THistorie &before,
                             const EstimateSettings &settings, SearchBudget &budget)
{
    const auto started = Clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(Clock::now() - started).count();
    };
    std::vector<SweepMean> means;
    int planned = 1;
    std::size_t keep = 0;
    RouteSweeps sweeps;
    sweeps.planned = [&](int count) { planned = std::max(1, count); };
    sweeps.routeHere = [&] {
        SweepMean one;
        one.mean = WideReal(1);
        one.repetitions = 1;
        one.everyState = true;
        means.push_back(one);
    };
    sweeps.sweep = [&](const SweepGrid &grid) {
        const int index = static_cast<int>(means.size());
        // A repeatable plan shares the time by the sweeps alone, not by what
        // the machine took for those before.
        const double share = (settings.repeatable ? settings.seconds * (planned - index) / planned
                                                  : settings.seconds - elapsed()) /
                             std::max(1, planned - index);
        Repetitions repetitions(grid, index, settings, budget);
        means.push_back(SweepMean{});
        means.back() = repetitions.run(share, [&](const SweepMean &sofar) {
            means.back() = sofar;
            if (settings.refined)
                settings.refined(EstimateOf(means, elapsed(), repetitions.keep()));
        });
        keep = std::max(keep, repetitions.keep());
    };
    ForEachRouteSweep(map, from, before, budget, sweeps);
    return EstimateOf(means, elapsed(), keep);
}
