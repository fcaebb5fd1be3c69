#!/usr/bin/env python3
"""Where the calling thread of a whole run spends its processor time, stage by stage.

Usage: bench/calling_thread_profile.py PROGRAM [DIGITS] [RUNS]

Runs PROGRAM (zelmar_b by default of the release build) RUNS times in a scratch folder under
`perf record` (software clock samples with call stacks, so it works where the processor's
counters are not offered), with DIGITS as the reply and its output thrown away, and sorts the
samples of the calling thread alone by the stage of the run their call stack is in. Prints the
mean milliseconds per run of each stage. The samples say where the thread is on a processor,
not how long it waits (a sync of the result file, a thread that has not been scheduled).
"""

import collections
import os
import re
import subprocess
import sys
import tempfile

SAMPLES_PER_SECOND = 10000

# The first name found in a sample's call stack, innermost frame first, names its stage.
STAGES = [
    ("Sweep", "phases 1 and 3: the sweeps"),
    ("RunPhase2", "phase 2"),
    ("RunPhase4", "phase 4"),
    ("ResultFile::Close", "result file: flush, sync, close"),
    ("FileSink", "digit block: the file"),
    ("ResultFile", "digit block: the file"),
    ("WriteDigitBlock", "digit block: the screen"),
    ("WriteSummaryLines", "summary lines"),
    ("TimingReport", "timing report"),
    ("RunPhase1", "phase 1 besides the sweeps"),
    ("RunPhase3", "phase 3 besides the sweeps"),
    ("FinishScreen", "closing the screen"),
    ("AskInteger", "the dialogue"),
    ("RunProgram", "the run, elsewhere"),
    ("ProgramMain", "start-up and ending"),
    ("_dl_", "dynamic loader"),
]


def stage_of(frames):
    stack = " ".join(frames)
    for name, stage in STAGES:
        if name in stack:
            return stage
    return "elsewhere (system, libraries, exit)"


def samples_of(script_output):
    """(pid, tid, frames) for each sample of `perf script -F pid,tid,time,ip,sym`."""
    sample = None
    for line in script_output.splitlines():
        head = re.match(r"\s*(\d+)/(\d+)\s+[\d.]+:\s*$", line)
        if head:
            if sample:
                yield sample
            sample = (int(head.group(1)), int(head.group(2)), [])
        elif sample and line.strip():
            parts = line.strip().split(None, 1)
            if len(parts) == 2:
                sample[2].append(parts[1])
    if sample:
        yield sample


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "build", "release", "programs", "zelmar_b")
    program = os.path.abspath(program)
    digits = sys.argv[2] if len(sys.argv) > 2 else "131051"
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    milliseconds = collections.Counter()
    with tempfile.TemporaryDirectory() as drive:
        data = os.path.join(drive, "perf.data")
        for _ in range(runs):
            subprocess.run(
                ["perf", "record", "-q", "-e", "cpu-clock", "-F", str(SAMPLES_PER_SECOND),
                 "--call-graph", "dwarf,8192", "-o", data, "--", program],
                input=(digits + "\n").encode(), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, cwd=drive, check=False)  # the program's own status
            script = subprocess.run(
                ["perf", "script", "-i", data, "-F", "pid,tid,time,ip,sym"],
                capture_output=True, text=True, check=True).stdout
            for pid, tid, frames in samples_of(script):
                if pid == tid:
                    milliseconds[stage_of(frames)] += 1000 / SAMPLES_PER_SECOND
    print(f"calling thread of {os.path.basename(program)} {digits}, mean of {runs} runs:")
    for stage, total in milliseconds.most_common():
        print(f"  {stage:40s} {total / runs:7.2f} ms")


if __name__ == "__main__":
    main()
