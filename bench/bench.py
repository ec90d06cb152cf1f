#!/usr/bin/python3
"""bench.py BUILD_FOLDER [MAP...]: the measurer scripts/bench runs once the programs are built.

Runs the release programs of BUILD_FOLDER and prints Markdown tables:
- whole loads through the window (cestomer-loadmap) beside a plain counting walk
  (cestomer-counting-walk) and igraph's enumeration of all simple paths
  (cestomer-igraph-peer, when built), on four small maps or on the MAPs given;
- the window's share of those loads: the load's search stage less the same
  search without the window (cestomer-counting-walk --search);
- without MAPs, larger maps loaded, most of them alone;
- the count's engine alone (--search) on one thread and on every core: its
  seconds, peak memory, bytes per frontier state, widest layer, total states;
- the speed-up of the engine with 1, 2, 4, 8 threads and every core on open maps;
- with BENCH_ESTIMATES=1 (BENCH_ESTIMATES_ONLY=1: nothing else), the estimate of the
  routes (cestomer-route-estimates) on maps whose count is known, several seeds each:
  its error and whether its 95 % interval held the count; and on wider maps whose
  count no method finishes, the interval's width and whether two seeds' overlap;
- with BENCH_MPI=1 (BENCH_MPI_ONLY=1: nothing else), the counting tool
  (cestomer-count) alone and under mpirun with 1, 2 and 4 processes of one
  thread, and 4 of 3, on open 10×10 and 11×11, and 4 of 3 on open 12×12:
  seconds, peak memory a process, bytes exchanged, and the count against the
  engine's (12×12's against the one known);
- with BENCH_SPILL=1 (BENCH_SPILL_ONLY=1: nothing else), the counting tool on
  open 10×10 on one thread and open 11×11 and 12×12 on every core: in memory,
  then with a memory budget of 4/5 of that run's peak, without a folder for
  layers (refused) and with one; and open 11×11 modulo primes in a quarter
  of its peak: seconds, peak memory, the budget's peak, the bytes written to
  the folder and the most groups a layer was built in;
- with BENCH_OPEN_LARGE=1 (BENCH_OPEN_LARGE_ONLY=1: nothing else), open 11×11,
  12×12 and 13×13 (BENCH_OPEN_LARGE_SIZES: other sides) counted once each by the
  engine alone on every core: seconds, peak memory, states, widest layer and
  peak bytes a state of it, each count against the one known.
A run is the fastest of 3 (5 for the window's share); a load or an engine run
of 10 s or more, or a peer's run of 2 s or more on a larger map, is not repeated.
Exits 1 when two programs disagree on a route count, or a count disagrees
with one known before; 2 when a MAP is missing.
"""

import datetime
import json
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

# Counts run to thousands of digits.
sys.set_int_max_str_digits(0)

# Counts known without the programs here: the open maps' counts of corner to
# corner king paths, and those the program of 2026-12-22 found.
KNOWN = {
    "open 4×4": 96371,
    "open 6×4": 150610151,
    "open 5×5": 447544629,
    "open 7×4": 5898799685,
    "open 6×6": 22132498074021,
    "open 7×7": 10621309947362277575,
    "open 8×8": 50819542770311581606906543,
    "open 9×9": 2460791237088492025876789478191411,
    "open 11×11": 5996262208084349429209429097224046573095272337986011,
    "open 12×12": 301195891619559498597317734427044709209429788099884913886889893,
    "open 13×13":
        153095944439747535752866385000421691278096038772635801026957851709902444599,
}
MIB = 1 << 20


def knob(name, default="0"):
    return os.environ.get(name, default)


TIME_LIMIT = int(knob("BENCH_TIME_LIMIT", "60"))
IGRAPH_GIB = int(knob("BENCH_IGRAPH_GIB", "2"))
CORES = len(os.sched_getaffinity(0))


class Stopped(Exception):
    """A peer's run that ended at a limit or refused its map; the text says which."""


@dataclass
class Limits:
    seconds: int | None = None
    gib: int | None = None


def run_once(command, limits=Limits()):
    """The first JSON line a program prints, the run within its limits."""
    def cap_address_space():
        resource.setrlimit(resource.RLIMIT_AS, (limits.gib << 30, limits.gib << 30))

    try:
        done = subprocess.run(command, capture_output=True, text=True, errors="replace",
                              timeout=limits.seconds,
                              preexec_fn=cap_address_space if limits.gib else None)
    except subprocess.TimeoutExpired:
        raise Stopped(f"> {limits.seconds} s") from None
    if done.returncode == 3:
        raise Stopped("refused")
    if done.returncode != 0:
        if limits.gib and re.search("memory|bad_alloc", done.stderr, re.IGNORECASE):
            raise Stopped(f"> {limits.gib} GiB")
        sys.exit(f"bench: failed ({done.returncode}): {' '.join(command)}\n{done.stderr}")
    return json.loads(done.stdout.splitlines()[0])


def fastest(command, key="seconds", runs=3, once_from=None, limits=Limits()):
    """The run of the least `key` among `runs`; one taking `once_from` s or more is the last."""
    best = None
    for _ in range(runs):
        line = run_once(command, limits)
        if best is None or line[key] < best[key]:
            best = line
        if once_from is not None and line[key] >= once_from:
            break
    return best


def secs(seconds):
    return f"{seconds:.4f}"


def mib(size):
    return f"{size / MIB:.1f}"


def millis(seconds):
    return f"{1000 * seconds:.1f}"


def ratio(a, b, decimals=2):
    return f"{a / b:.{decimals}f}" if b > 0 else "–"


def short_count(count):
    """A count, in scientific form when it is too long for a cell."""
    text = str(count)
    return text if len(text) <= 40 else f"{text[0]}.{text[1:4]} × 10^{len(text) - 1}"


def table(columns, rows):
    """A Markdown table: the first column to the left, the others to the right."""
    lines = ["| " + " | ".join(columns) + " |", "|---|" + "---:|" * (len(columns) - 1)]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines) + "\n"


class Bench:
    def __init__(self, build, folder):
        self.loadmap = str(build / "cestomer-loadmap")
        self.walk = str(build / "cestomer-counting-walk")
        self.estimates = str(build / "cestomer-route-estimates")
        count = build / "cestomer-count"
        self.count = str(count) if os.access(count, os.X_OK) else None
        self.mapgen = str(build / "cestomer-mapgen")
        peer = build / "cestomer-igraph-peer"
        self.igraph = str(peer) if os.access(peer, os.X_OK) else None
        self.folder = folder
        self.problems = []
        self.engine_runs = {}

    def map(self, *shape):
        """The file of a generated map: cestomer-mapgen's arguments, dashes between."""
        path = self.folder / ("-".join(map(str, shape)) + ".txt")
        if not path.exists():
            rows = subprocess.run([self.mapgen, *map(str, shape)], check=True,
                                  capture_output=True).stdout
            path.write_bytes(rows)
        return str(path)

    def agree(self, name, who, found, expected, against="the load"):
        if found != expected:
            self.problems.append(f"{name}: {who} finds {found} routes, {against} {expected}")

    def check_known(self, name, routes):
        if name in KNOWN:
            self.agree(name, "the load", routes, KNOWN[name], "known before are")

    def peer(self, name, who, command, routes, limits, once_from=None):
        """A peer's JSON line, or None, and its cell: its seconds, or why there are none."""
        try:
            line = fastest(command, once_from=once_from, limits=limits)
        except Stopped as why:
            return None, str(why)
        self.agree(name, who, line["routes"], routes)
        return line, secs(line["seconds"])

    def walk_peer(self, name, path, routes, once_from=None):
        return self.peer(name, "the counting walk", [self.walk, path], routes,
                         Limits(TIME_LIMIT), once_from)

    def igraph_peer(self, name, path, routes, once_from=None):
        line, cell = self.peer(name, "igraph", [self.igraph, path], routes,
                               Limits(TIME_LIMIT, IGRAPH_GIB), once_from)
        if cell == "refused":
            print(f"bench: note: {name}: not a map with one 'S' and one 'C'; igraph skipped",
                  file=sys.stderr)
        return line, cell

    def load(self, name, path, once_from=None):
        line = fastest([self.loadmap, path], key="load_seconds", once_from=once_from)
        if line["boxes"]:
            print(f"bench: note: {name}: the load showed a box: {line['boxes']}", file=sys.stderr)
        self.check_known(name, line["routes"])
        return line

    def window_row(self, name, path, load):
        """The window's work in a load: its search stage less the search alone."""
        staged = fastest([self.loadmap, path], key="search_seconds", runs=5)
        alone = fastest([self.walk, "--search", path], key="search_seconds", runs=5)
        self.agree(name, "the search without the window", alone["routes"], load["routes"])
        share = 100 * (staged["search_seconds"] - alone["search_seconds"]) / load["load_seconds"]
        return [name, secs(load["seconds"]), secs(load["load_seconds"]),
                secs(staged["search_seconds"]), secs(alone["search_seconds"]), f"{share:.1f} %",
                millis(load["longest_wait_seconds"])]

    def compare(self, maps):
        """The loads beside the peers, and the window's share of each."""
        tiny = self.folder / "tiny.txt"
        tiny.write_text("SC\n")
        tiny_load = run_once([self.loadmap, str(tiny)])["peak_rss_bytes"]
        tiny_peer = run_once([self.igraph, str(tiny)])["peak_rss_bytes"] if self.igraph else 0

        def over_tiny(peak, divisor, decimals):
            # Within a MiB of the tiny map's peak is the noise of a peak.
            return "~0" if peak - tiny_load < MIB else ratio(peak - tiny_load, divisor, decimals)

        rows, window_rows = [], []
        for name, path in maps:
            load = self.load(name, path)
            routes, load_s, peak = load["routes"], load["load_seconds"], load["peak_rss_bytes"]
            walk, walk_cell = self.walk_peer(name, path, routes)
            walk_cells = [walk_cell, ratio(load_s, walk["seconds"], 4) if walk else "–"]
            window_rows.append(self.window_row(name, path, load))
            igraph_cells = ["n/a"] * 4
            if self.igraph:
                igraph, cell = self.igraph_peer(name, path, routes)
                igraph_cells = [cell, "", "", ""]
                if igraph:
                    igraph_peak = igraph["peak_rss_bytes"]
                    igraph_cells = [cell, mib(igraph_peak), ratio(load_s, igraph["seconds"], 4),
                                    over_tiny(peak, igraph_peak - tiny_peer, 3)]
            rows.append([name, routes, secs(load_s), mib(peak), over_tiny(peak, routes, 2),
                         *walk_cells, *igraph_cells])
        igraph_tiny = f" and over igraph on it (peak {mib(tiny_peer)} MiB)" if self.igraph else ""
        text = table(["map", "routes", "load s", "load peak MiB", "bytes/route", "walk s",
                      "load/walk time", "igraph s", "igraph peak MiB", "load/igraph time",
                      "load/igraph memory"], rows)
        text += (f'\nMemory over a load of a tiny map ("SC", peak {mib(tiny_load)} MiB)'
                 f'{igraph_tiny}; "~0": the load\'s peak within a MiB of the tiny map\'s, '
                 'the noise of a peak.\n')
        return text, window_rows

    def larger(self, window_rows):
        """Larger maps loaded, with a peer beside them where it might finish."""
        maps = [("open 6×4", "walk igraph", ("open", 6, 4)),
                ("open 5×5", "walk igraph", ("open", 5, 5)),
                ("open 7×4", "", ("open", 7, 4)),
                ("open 6×6", "", ("open", 6, 6)),
                ("open 7×7", "", ("open", 7, 7)),
                ("open 8×8", "window", ("open", 8, 8)),
                ("open 9×9", "", ("open", 9, 9)),
                ("maze 15×15", "walk igraph", ("maze", 15, 1)),
                ("maze 21×21", "", ("maze", 21, 1)),
                ("maze 41×41", "window", ("maze", 41, 1)),
                ("maze 83×83", "", ("maze", 83, 1)),
                ("dead end 7×36", "walk igraph", ("deadend", 36)),
                ("dead end 7×40", "walk igraph", ("deadend", 40)),
                ("diagonal dead ends 64×64", "", ("diagonal", 64, 64)),
                ("walled 9×9, 30 %, seed 1", "", ("walled", 9, 9, 30, 1)),
                ("walled 12×12, 35 %, seed 3", "", ("walled", 12, 12, 35, 3)),
                ("walled 12×12, 35 %, seed 1 (no route)", "", ("walled", 12, 12, 35, 1)),
                ("walled 16×16, 40 %, seed 3", "", ("walled", 16, 16, 40, 3)),
                ("walled 16×16, 40 %, seed 1", "", ("walled", 16, 16, 40, 1))]
        rows = []
        for name, wanted, shape in maps:
            path = self.map(*shape)
            load = self.load(name, path, once_from=10)
            routes = load["routes"]
            walk_cell = igraph_cell = "—"
            if "walk" in wanted:
                walk_cell = self.walk_peer(name, path, routes, once_from=2)[1]
            if "igraph" in wanted and self.igraph:
                igraph_cell = self.igraph_peer(name, path, routes, once_from=2)[1]
            if "window" in wanted:
                window_rows.append(self.window_row(name, path, load))
            rows.append([name, routes, secs(load["load_seconds"]), mib(load["peak_rss_bytes"]),
                         millis(load["longest_wait_seconds"]), walk_cell, igraph_cell])
        return table(["larger map", "routes", "load s", "load peak MiB", "longest wait ms",
                      "walk s", "igraph s"], rows) + (
            "\nOpen and walled maps are columns × rows; a maze's size is the whole map's, rooms "
              "and walls; the dead ends are 7 rows × 36 or 40 columns. \"—\": the peer was not "
              f"run, as it would not finish; \"> {TIME_LIMIT} s\" and \"> {IGRAPH_GIB} GiB\": "
              "stopped at those limits. Loads of 10 s or more and peer runs of 2 s or more ran "
            "once.\n")

    def engine(self, path, threads):
        """The count alone on `threads` threads, measured once per map and thread count."""
        key = (path, threads)
        if key not in self.engine_runs:
            command = [self.walk, "--search", "--threads", str(threads), path]
            self.engine_runs[key] = fastest(command, key="search_seconds", once_from=10)
        return self.engine_runs[key]

    def engine_maps(self):
        maps = [("open 9×9", ("open", 9, 9)), ("open 10×10", ("open", 10, 10)),
                ("open 1024×5", ("open", 1024, 5)), ("open 4096×5", ("open", 4096, 5)),
                ("diagonal dead ends 64×64", ("diagonal", 64, 64)),
                ("diagonal dead ends 256×130", ("diagonal", 256, 130)),
                ("maze 43×43, seed 1", ("maze", 43, 1))]
        maps += [(f"maze 83×83, seed {seed}", ("maze", 83, seed)) for seed in (1, 2, 3)]
        maps += self.routed_walls(45, 8)
        if knob("BENCH_WALLED35") == "1":
            maps += self.routed_walls(35, 4)
        return [(name, self.map(*shape)) for name, shape in maps]

    def routed_walls(self, percent, wanted):
        """The first `wanted` seeds of walled 16×16 maps that have a route."""
        found = []
        for seed in range(1, 1000):
            shape = ("walled", 16, 16, percent, seed)
            if self.engine(self.map(*shape), CORES)["routes"] > 0:
                found.append((f"walled 16×16, {percent} %, seed {seed}", shape))
                if len(found) == wanted:
                    break
        return found

    def engine_table(self, maps):
        rows = []
        for name, path in maps:
            one, every = self.engine(path, 1), self.engine(path, CORES)
            self.agree(name, f"the count on {CORES} threads", every["routes"], one["routes"],
                       "on one thread")
            if name in KNOWN:
                self.agree(name, "the count", one["routes"], KNOWN[name], "known before are")
            rows.append([name, short_count(one["routes"]), secs(one["search_seconds"]),
                         secs(every["search_seconds"]),
                         ratio(one["search_seconds"], every["search_seconds"]),
                         mib(every["peak_rss_bytes"]), mib(every["peak_meter_bytes"]),
                         ratio(every["peak_meter_bytes"], every["widest_layer"], 0),
                         every["widest_layer"], every["total_states"]])
        print(table(["engine", "routes", "1 thread s", f"{CORES} threads s", "speed-up",
                     "peak MiB", "meter peak MiB", "bytes/state", "widest layer", "states"],
                    rows))
        print(f"The count alone (cestomer-counting-walk --search --threads N) on one thread and "
              f"on all {CORES} cores; peak, meter and layers of the run on all cores; "
              "bytes/state: the meter's peak over the widest layer. Runs of 10 s or more ran "
              "once.\n")

    def threads_table(self):
        sizes = [9, 10] + ([11] if knob("BENCH_OPEN11") == "1" else [])
        counts = sorted({n for n in (1, 2, 4, 8, CORES) if n <= CORES})
        rows = []
        for size in sizes:
            path = self.map("open", size, size)
            one = self.engine(path, 1)["search_seconds"]
            for n in counts:
                line = self.engine(path, n)
                rows.append([f"open {size}×{size}", n, f"{line['search_seconds']:.3f}",
                             ratio(one, line["search_seconds"]), mib(line["peak_rss_bytes"])])
        print(table(["map", "threads", "s", "speed-up", "peak MiB"], rows))
        today = datetime.datetime.now(datetime.timezone.utc)
        print(f"Threads on {CORES} cores, {today:%Y-%m-%d}.\n")

    def open12(self):
        """Open 12×12 through the window, and with start and goal swapped: the counts agree."""
        rows = self.map("open", 12, 12)
        swapped = self.folder / "open-12-swapped.txt"
        text = Path(rows).read_text()
        swapped.write_text("C" + text[1:-2] + "S\n")
        counts = []
        out = []
        for name, path in (("from the start's corner", rows),
                           ("from the goal's corner", str(swapped))):
            line = run_once([self.loadmap, path])
            counts.append(line["routes"])
            out.append([name, line["routes"], f"{line['load_seconds']:.1f}",
                        mib(line["peak_rss_bytes"]), millis(line["longest_wait_seconds"])])
        self.agree("open 12×12", "the load from the goal's corner", counts[1], counts[0],
                   "from the start's corner")
        print(table(["open 12×12", "routes", "load s", "peak MiB", "longest wait ms"], out))

    def open_large(self):
        """The largest open maps counted by the engine alone on every core, once each."""
        sides = [int(side) for side in knob("BENCH_OPEN_LARGE_SIZES", "11,12,13").split(",")]
        rows = []
        for side in sides:
            name = f"open {side}×{side}"
            line = run_once([self.walk, "--search", "--threads", str(CORES),
                             self.map("open", side, side)])
            known = KNOWN.get(name)
            if known is not None:
                self.agree(name, "the count", line["routes"], known, "known before are")
            rows.append([name, short_count(line["routes"]),
                         "yes" if known is None or line["routes"] == known else "NO",
                         f"{line['search_seconds']:.1f}", f"{line['peak_rss_bytes'] / MIB:.0f}",
                         line["total_states"], line["widest_layer"],
                         ratio(line["peak_rss_bytes"], line["widest_layer"], 0)])
        print(table(["map", "routes", "as known", "s", "peak MiB", "states", "widest layer",
                     "peak bytes/state"], rows))
        today = datetime.datetime.now(datetime.timezone.utc)
        print(f"The count alone (cestomer-counting-walk --search --threads {CORES}) on open "
              f"maps, one run each, {today:%Y-%m-%d}; peak bytes/state: the process's peak "
              "over the widest layer.\n")


ESTIMATE_SECONDS = float(knob("BENCH_ESTIMATE_SECONDS", "10"))
ESTIMATE_SEEDS = int(knob("BENCH_ESTIMATE_SEEDS", "5"))


def percent(x):
    return f"{100 * x:.2f}"


def share(a, b):
    """a / b for counts of any size: whole numbers too large for a float's quotient."""
    if b == 0:
        return 0.0 if a == 0 else float("inf")
    return min(a * 10**9 // b, 10**18) / 1e9


def estimate(bench, path, seed, seconds):
    line = run_once([bench.estimates, "--seed", str(seed), "--seconds", str(seconds), path])
    return int(line["value"]), int(line["low"]), int(line["high"]), line["seconds"]


def known_for_estimates(bench):
    """Maps whose count is known, or counted here within the time limit."""
    maps = [(f"open {n}×{n}", bench.map("open", n, n)) for n in (9, 10, 11, 12)]
    maps.append(("maze 83×83, seed 1", bench.map("maze", 83, 1)))
    for percent_, side, wanted in ((35, 16, 2), (40, 16, 2), (45, 16, 2), (40, 20, 3)):
        found = 0
        for seed in range(1, 40):
            path = bench.map("walled", side, side, percent_, seed)
            try:
                line = run_once([bench.walk, "--search", path], Limits(seconds=TIME_LIMIT))
            except Stopped:
                continue
            if line["routes"] > 10**6:
                maps.append((f"walled {side}×{side}, {percent_} %, seed {seed}", path,
                             line["routes"]))
                found += 1
                if found == wanted:
                    break
    return maps


def estimates_table(bench):
    rows, errors, held, total = [], [], 0, 0
    for entry in known_for_estimates(bench):
        name, path = entry[0], entry[1]
        exact = entry[2] if len(entry) > 2 else KNOWN.get(name)
        if exact is None:
            exact = run_once([bench.walk, "--search", path])["routes"]
        runs = [estimate(bench, path, seed, ESTIMATE_SECONDS)
                for seed in range(1, ESTIMATE_SEEDS + 1)]
        errs = sorted(share(abs(v - exact), exact) for v, _, _, _ in runs)
        halves = sorted(share(hi - lo, 2 * v) for v, lo, hi, _ in runs)
        ok = sum(lo <= exact <= hi for _, lo, hi, _ in runs)
        errors += errs
        held += ok
        total += len(runs)
        rows.append([name, short_count(exact), percent(errs[len(errs) // 2]), percent(errs[-1]),
                     percent(halves[len(halves) // 2]), f"{ok}/{len(runs)}",
                     f"{max(r[3] for r in runs):.1f}"])
    errors.sort()
    print(table(["map, count known", "routes", "median error %", "worst error %",
                 "median ± %", "interval held", "slowest s"], rows))
    print(f"Estimates (cestomer-route-estimates --seconds {ESTIMATE_SECONDS:g} on all {CORES} "
          f"cores), seeds 1–{ESTIMATE_SEEDS} a map: median error "
          f"{percent(errors[len(errors) // 2])} %, worst {percent(errors[-1])} %; the 95 % "
          f"interval held the count in {held} of {total} runs.\n")
    rows = []
    for side, percents, seconds in ((20, (30, 40), ESTIMATE_SECONDS),
                                    (30, (30, 40), ESTIMATE_SECONDS),
                                    (40, (35, 45), 3 * ESTIMATE_SECONDS),
                                    (60, (30,), 3 * ESTIMATE_SECONDS)):
        for percent_ in percents:
            for seed in range(1, 60):
                path = bench.map("walled", side, side, percent_, seed)
                first = estimate(bench, path, 1, seconds)
                if first[0] == 0:
                    continue  # no route, or none the sampled layers kept: not this map
                second = estimate(bench, path, 2, seconds)
                halves = [share(hi - lo, 2 * v) for v, lo, hi, _ in (first, second)]
                overlap = first[1] <= second[2] and second[1] <= first[2]
                rows.append([f"walled {side}×{side}, {percent_} %, seed {seed}",
                             short_count(first[0]), short_count(second[0]),
                             " / ".join(percent(h) for h in halves), "yes" if overlap else "no",
                             f"{first[3]:.1f} / {second[3]:.1f}"])
                break
    print(table(["map, count unknown", "seed 1", "seed 2", "± % (seed 1 / 2)",
                 "intervals overlap", "s"], rows))
    print(f"The same estimates on maps no exact count finishes ({ESTIMATE_SECONDS:g} s, "
          f"{3 * ESTIMATE_SECONDS:g} s from 40×40 on), the first seed with a route.\n")


def mpi_table(bench):
    mpirun = shutil.which("mpirun")
    if bench.count is None or mpirun is None:
        print("No counting tool or no mpirun: the count under MPI is not measured.\n")
        return
    # As root, and in a container, Open MPI needs these.
    env = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
               OMPI_MCA_btl_vader_single_copy_mechanism="none")
    rows = []
    launches = ((0, 1), (1, 1), (2, 1), (4, 1), (4, 3))
    runs = [(10, launches), (11, launches), (12, ((4, 3),))]  # 12×12: minutes and GBs
    for side, launches in runs:
        path = bench.map("open", side, side)
        name = f"open {side}×{side}"
        exact = KNOWN.get(name) if side >= 12 else None
        if exact is None:
            exact = int(run_once([bench.walk, "--search", path])["routes"])
        for ranks, threads in launches:
            command = [bench.count, "--threads", str(threads), path]
            if ranks:
                command = [mpirun, "--oversubscribe", "--bind-to", "none", "-np", str(ranks)] + command
            done = subprocess.run(command, capture_output=True, text=True, env=env, check=True)
            line = json.loads(done.stdout.splitlines()[0])
            bench.agree(name, f"cestomer-count on {ranks} processes",
                        int(line["routes"]), exact, "the engine's count")
            rows.append([name, "alone" if ranks == 0 else str(ranks), threads,
                         f"{line['seconds']:.1f}", f"{line['peak_rss_bytes'] / 2**20:.0f}",
                         f"{line['exchanged_bytes'] / 1e9:.2f}"])
    print(table(["map", "processes", "threads each", "s", "peak MiB a process", "GB exchanged"],
                rows))
    print("The count without a window (cestomer-count), alone and under mpirun on this machine.\n")


def spill_table(bench):
    if bench.count is None:
        print("No counting tool: layers on disk are not measured.\n")
        return
    rows = []
    with tempfile.TemporaryDirectory(dir=os.environ.get("BENCH_SPILL_FOLDER")) as folder:
        # Exact counts in 4/5 of their peak; counts modulo primes, whose layers
        # are built in groups where they must, in a quarter of it.
        for side, threads, modular in ((10, 1, False), (11, CORES, False), (12, CORES, False),
                                       (11, CORES, True)):
            path = bench.map("open", side, side)
            name = f"open {side}×{side}" + (", modulo primes" if modular else "")
            base = [bench.count, "--threads", str(threads)] + (["--modular"] if modular else [])
            roomy = run_once(base + [path])
            share = (1, 4) if modular else (4, 5)
            budget = roomy["peak_meter_bytes"] * share[0] // share[1] // 2**20
            runs = [("in memory", [], roomy),
                    (f"{budget} MiB budget", ["--memory", f"{budget}M"], None),
                    (f"{budget} MiB budget, a folder",
                     ["--memory", f"{budget}M", "--spill-folder", folder], None)]
            for how, options, line in runs:
                if line is None:
                    done = subprocess.run(base + options + [path], capture_output=True, text=True)
                    line = json.loads(done.stdout.splitlines()[0]) if done.returncode == 0 else None
                if line is None:
                    rows.append([name, threads, how, "refused", "", "", "", ""])
                    continue
                bench.agree(name, f"cestomer-count, {how}", int(line["routes"]),
                            int(roomy["routes"]), "the count in memory")
                rows.append([name, threads, how, f"{line['seconds']:.1f}",
                             f"{line['peak_rss_bytes'] / 2**20:.0f}",
                             f"{line['peak_meter_bytes'] / 2**20:.0f}",
                             f"{line['spilled_bytes'] / 1e9:.1f}", line["most_groups"]])
    print(table(["map", "threads", "memory", "s", "peak MiB", "budget's peak MiB",
                 "GB written to disk", "most groups a layer"], rows))
    print("The count without a window (cestomer-count) with a memory budget too small for its "
          "layers, without and with a folder for the layers it cannot hold.\n")


def main():
    build, files = Path(sys.argv[1]), sys.argv[2:]
    for file in files:
        if not Path(file).is_file():
            print(f"bench: no such file: {file}", file=sys.stderr)
            sys.exit(2)
    threads_only = knob("BENCH_THREADS_ONLY") == "1"
    engine_only = knob("BENCH_ENGINE_ONLY") == "1"
    estimates_only = knob("BENCH_ESTIMATES_ONLY") == "1"
    mpi_only = knob("BENCH_MPI_ONLY") == "1"
    large_only = knob("BENCH_OPEN_LARGE_ONLY") == "1"
    spill_only = knob("BENCH_SPILL_ONLY") == "1"
    started = os.getloadavg()[0]
    with tempfile.TemporaryDirectory() as folder:
        bench = Bench(build, Path(folder))
        if files:
            maps = [(file, file) for file in files]
        else:
            maps = [(f"open {w}×{h}", bench.map("open", w, h))
                    for w, h in ((4, 4), (5, 4), (6, 3))]
            maps.append(("walled 10×10, 45 %, seed 1", bench.map("walled", 10, 10, 45, 1)))
        if mpi_only or knob("BENCH_MPI") == "1":
            mpi_table(bench)
        if large_only or knob("BENCH_OPEN_LARGE") == "1":
            bench.open_large()
        if spill_only or knob("BENCH_SPILL") == "1":
            spill_table(bench)
        one_table = mpi_only or large_only or spill_only
        estimates_only = estimates_only or one_table
        if (estimates_only and not one_table) or knob("BENCH_ESTIMATES") == "1":
            estimates_table(bench)
        if not threads_only and not engine_only and not estimates_only:
            compared, window_rows = bench.compare(maps)
            larger = "" if files else bench.larger(window_rows)
            print(compared)
            print(table(["map", "click s (with the dialog)", "load s", "search stage s",
                         "search s (no window)", "window's work / load", "longest wait ms"],
                        window_rows))
            if larger:
                print(larger)
        if not threads_only and not estimates_only:
            bench.engine_table(maps if files else bench.engine_maps())
        if not engine_only and not estimates_only:
            bench.threads_table()
            if knob("BENCH_OPEN12") == "1":
                bench.open12()
    print(f"nproc: {CORES}; load average {started:.1f} at the start, "
          f"{os.getloadavg()[0]:.1f} at the end.")
    if bench.problems:
        print("\nbench: ROUTE COUNTS DISAGREE:", *bench.problems, sep="\n  ", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
