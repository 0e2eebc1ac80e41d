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

# The effects benchmark writes its 10-minute input here once and sox reads the
# same file; both write their output beside it. Removed at the end.
EFFECTS_DIR=$(mktemp -d "$BUILD/effects.XXXXXX")
trap 'rm -rf "$EFFECTS_DIR"' EXIT
export TOVRIK_EFFECTS_DIR=$EFFECTS_DIR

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

# median_command_ns COMMAND...: the median wall time in ns of REPETITIONS runs
# of a command, after one run that is not timed.
median_command_ns() {
    local i start times=()
    "$@" >/dev/null 2>&1
    for ((i = 0; i < REPETITIONS; i++)); do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        times+=($(($(date +%s%N) - start)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 }
        END { printf "%.1f\n", (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

# Fade in and normalise of a 10-minute recording (6000 Blocks, 105.8 MB) from
# the capture file into Edit.raw, against sox doing the same to the same raw
# file in the cache: a linear fade-in over the whole 600 s, and gain -n (to
# 0 dBFS; sox reads the audio twice). sox dithers its 16-bit output unless
# told -D, which the program never does, so both are shown. Then the split of
# one fade in into reading, processing and writing.
report_editor_effects_bench() {
    local file=$1 fade normalize soxFade soxNormalize soxFadeD soxNormalizeD reading samples scan write
    local input=$EFFECTS_DIR/effects_input.raw output=$EFFECTS_DIR/sox_out.raw
    local raw=(-t raw -r 44100 -e signed -b 16 -c 2)
    fade=$(median_ns "$file" BM_FadeInWholeRecording/real_time)
    normalize=$(median_ns "$file" BM_NormalizeWholeRecording/real_time)
    soxFade=$(median_command_ns sox "${raw[@]}" "$input" -t raw "$output" fade t 600)
    soxNormalize=$(median_command_ns sox "${raw[@]}" "$input" -t raw "$output" gain -n)
    soxFadeD=$(median_command_ns sox -D "${raw[@]}" "$input" -t raw "$output" fade t 600)
    soxNormalizeD=$(median_command_ns sox -D "${raw[@]}" "$input" -t raw "$output" gain -n)
    rm -f "$output"
    reading=$(median_ns "$file" BM_SplitReadSelection/real_time)
    samples=$(median_ns "$file" BM_SplitFadeInSamples/real_time)
    scan=$(median_ns "$file" BM_SplitScanExtremes/real_time)
    write=$(median_ns "$file" BM_SplitWriteEditFile/real_time)
    echo "== Editor effects (10 minutes, 6000 Blocks, 105.8 MB; capture file -> Edit.raw)"
    printf '  fade in         %10.1f ms  = %s x sox fade t 600 (%.1f ms); %s x sox -D (%.1f ms) (goal <= 1)\n' \
        "$(ratio "$fade" 1e6 4)" "$(ratio "$fade" "$soxFade" 2)" "$(ratio "$soxFade" 1e6 4)" \
        "$(ratio "$fade" "$soxFadeD" 2)" "$(ratio "$soxFadeD" 1e6 4)"
    printf '  normalise       %10.1f ms  = %s x sox gain -n   (%.1f ms); %s x sox -D (%.1f ms) (goal <= 1)\n' \
        "$(ratio "$normalize" 1e6 4)" "$(ratio "$normalize" "$soxNormalize" 2)" \
        "$(ratio "$soxNormalize" 1e6 4)" "$(ratio "$normalize" "$soxNormalizeD" 2)" \
        "$(ratio "$soxNormalizeD" 1e6 4)"
    printf '  fade in split:  reading %.1f ms, samples %.1f ms, extremes %.1f ms, writing %.1f ms\n' \
        "$(ratio "$reading" 1e6 4)" "$(ratio "$samples" 1e6 4)" "$(ratio "$scan" 1e6 4)" \
        "$(ratio "$write" 1e6 4)"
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
