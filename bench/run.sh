#!/usr/bin/env bash
# Builds the benchmarks in Release (own build folder), runs every benchmark
# program and prints each result as a ratio to its reference.
#
# Every program bench/<name>_bench.cpp writes its results to
# $BUILD/results/<name>_bench.json. A report section per program reads them:
# add a function report_<name>_bench below. Sections that time outside
# commands (cp, sox, lame) on the same data run them in their function and
# compare against the program's numbers. A program without a section gets its
# raw medians printed.
#
# Environment: BENCH_BUILD_DIR (default <repo>/build-bench), BENCH_JOBS (2),
# BENCH_REPETITIONS (5).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BENCH_BUILD_DIR:-$ROOT/build-bench}
JOBS=${BENCH_JOBS:-2}
REPETITIONS=${BENCH_REPETITIONS:-5}
RESULTS=$BUILD/results

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTOVRIK_BUILD_BENCH=ON \
    -DTOVRIK_BUILD_TESTS=OFF -DTOVRIK_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target benchmarks >/dev/null
mkdir -p "$RESULTS"

# median_ns FILE BENCHMARK: the median real time of one benchmark in ns.
median_ns() {
    awk -v want="\"$2_median\"," '
        /"name":/ { current = $2 }
        current == want && /"real_time":/ { time = $2; sub(",", "", time) }
        current == want && /"time_unit":/ {
            unit = $2; gsub(/[",]/, "", unit)
            scale = (unit == "ns") ? 1 : (unit == "us") ? 1e3 : (unit == "ms") ? 1e6 : 1e9
            printf "%.1f\n", time * scale
            exit
        }' "$1"
}

# ratio A B [DIGITS]: A / B.
ratio() {
    awk -v a="$1" -v b="$2" -v d="${3:-2}" 'BEGIN { printf "%.*f", d, a / b }'
}

# One capture tick (analysis of the newest Block and both meters) against the
# 100 ms the tick serves, and against a plain copy of the Block.
report_capture_tick_bench() {
    local file=$1 tick analysis meters copy
    tick=$(median_ns "$file" BM_CaptureTick)
    analysis=$(median_ns "$file" BM_BlockAnalysis)
    meters=$(median_ns "$file" BM_MeterDrawing)
    copy=$(median_ns "$file" BM_BlockMemcpy)
    echo "== Capture tick (one 100 ms Block: analysis + level and DC meters)"
    # Share of 100 ms in percent: ns / 1e8 * 100.
    printf '  tick            %10.4f ms  = %s %% of the 100 ms it serves (goal under 1 %%)\n' \
        "$(ratio "$tick" 1e6 6)" "$(ratio "$tick" 1e6 4)"
    printf '  tick / memcpy   %10s x   (memcpy of one Block: %.0f ns)\n' \
        "$(ratio "$tick" "$copy" 1)" "$copy"
    printf '  analysis        %10.4f ms  (%s x memcpy)\n' \
        "$(ratio "$analysis" 1e6 6)" "$(ratio "$analysis" "$copy" 1)"
    printf '  meters          %10.4f ms  (%s x memcpy)\n' \
        "$(ratio "$meters" 1e6 6)" "$(ratio "$meters" "$copy" 1)"
}

# The editor's waveform drawing at Z = 512 in 1000 columns, all of them
# showing audio: a full redraw and one drag step, each against a plain loop
# that reads the same peak-table entries as the full redraw.
report_editor_draw_bench() {
    local file=$1 draw drag reads
    draw=$(median_ns "$file" BM_DrawWaveform)
    drag=$(median_ns "$file" BM_RedrawSelectionChange)
    reads=$(median_ns "$file" BM_PlainTableLoop)
    echo "== Editor waveform (Z = 512, 1000 columns: about two million table reads)"
    printf '  full redraw     %10.4f ms  = %s x the plain table loop (goal within 3 x)\n' \
        "$(ratio "$draw" 1e6 6)" "$(ratio "$draw" "$reads" 2)"
    printf '  drag step       %10.4f ms  = %s x the plain table loop (goal within 3 x)\n' \
        "$(ratio "$drag" 1e6 6)" "$(ratio "$drag" "$reads" 2)"
    printf '  plain loop      %10.4f ms  (the table entries of one full redraw)\n' \
        "$(ratio "$reads" 1e6 6)"
}

report_raw() {
    echo "== $(basename "$1" .json) (no reference yet)"
    awk '/"name":/ && /_median"/ { name = $2 }
         name != "" && /"real_time":/ { print "  " name, $2 }
         name != "" && /"time_unit":/ { print "  unit", $2; name = "" }' "$1"
}

for program in "$BUILD"/bench/*_bench; do
    name=$(basename "$program")
    file=$RESULTS/$name.json
    "$program" --benchmark_repetitions="$REPETITIONS" --benchmark_report_aggregates_only=true \
        --benchmark_out="$file" --benchmark_out_format=json >/dev/null 2>"$RESULTS/$name.log"
    if declare -F "report_$name" >/dev/null; then
        "report_$name" "$file"
    else
        report_raw "$file"
    fi
done
