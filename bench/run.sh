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
# At the end, a table of the goals: each row a ratio against its reference
# measured in this run, with the load average at the time.
#
# Environment: BENCH_BUILD_DIR (default <repo>/build-bench), BENCH_JOBS (2),
# BENCH_REPETITIONS (5), BENCH_ONLY (names of the programs to run, separated
# by spaces, such as "export_bench recorder_cpu"; default all of them;
# recorder_cpu is bench/recorder_cpu.sh on the Release program).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BENCH_BUILD_DIR:-$ROOT/build-bench}
JOBS=${BENCH_JOBS:-2}
REPETITIONS=${BENCH_REPETITIONS:-5}
RESULTS=$BUILD/results

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTOVRIK_BUILD_BENCH=ON \
    -DTOVRIK_BUILD_TESTS=OFF -DTOVRIK_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target benchmarks TovrikRecorder >/dev/null
mkdir -p "$RESULTS"

# The effects benchmark writes its 10-minute input here once and sox reads the
# same file; both write their output beside it. Removed at the end.
EFFECTS_DIR=$(mktemp -d "$BUILD/effects.XXXXXX")
# The export benchmark writes its raw inputs (10 minutes and 1 hour) here once;
# cp, sox, lame, flac and opusenc read the same files and write beside them.
EXPORT_DIR=$(mktemp -d "$BUILD/export.XXXXXX")
# The board benchmark makes its MP3 files here once, for all repetitions.
BOARD_DIR=$(mktemp -d "$BUILD/board.XXXXXX")
# The found-recording benchmark writes its inputs (1 h and 10 h, 6.35 GB)
# here once; cat reads the same files.
FOUND_DIR=$(mktemp -d "$BUILD/found.XXXXXX")
trap 'rm -rf "$EFFECTS_DIR" "$EXPORT_DIR" "$BOARD_DIR" "$FOUND_DIR"' EXIT
export TOVRIK_EFFECTS_DIR=$EFFECTS_DIR
export TOVRIK_EXPORT_DIR=$EXPORT_DIR
export TOVRIK_BOARD_DIR=$BOARD_DIR
export TOVRIK_FOUND_DIR=$FOUND_DIR

# The goals' table: add_goal WORK OURS REFERENCE RATIO GOAL [CORES] adds a
# row with the cores ours used (default 1) and the load average now.
GOALS=()
add_goal() {
    GOALS+=("$(printf '%-44s|%-28s|%-30s|%7s|%-8s|%5s|%s' "$1" "$2" "$3" "$4" "$5" "${6:-1}" \
        "$(cut -d' ' -f1-3 /proc/loadavg)")")
}
print_goals() {
    echo "== Goals (ratio = ours / reference, both measured in this run; $(nproc) cores here)"
    printf '%-44s|%-28s|%-30s|%7s|%-8s|%5s|%s\n' "Work" "Ours" "Reference" "Ratio" "Goal" \
        "Cores" "Load average"
    printf '%s\n' "${GOALS[@]}"
}

# entry_ns FILE ENTRY [FIELD]: the real time (or FIELD, such as cpu_time) in
# ns of one entry of a results file, such as a benchmark's median.
entry_ns() {
    awk -v want="\"$2\"," -v field="\"${3:-real_time}\":" '
        /"name":/ { current = $2 }
        current == want && $1 == field { time = $2; sub(",", "", time) }
        current == want && /"time_unit":/ {
            unit = $2; gsub(/[",]/, "", unit)
            scale = (unit == "ns") ? 1 : (unit == "us") ? 1e3 : (unit == "ms") ? 1e6 : 1e9
            printf "%.1f\n", time * scale
            exit
        }' "$1"
}

# median_ns FILE BENCHMARK [FIELD]: the median of one benchmark's repetitions.
median_ns() {
    entry_ns "$1" "$2_median" "${3:-real_time}"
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
    printf '  level chart     %10.4f ms  (recording only: history pushed, chart drawn)\n' \
        "$(ratio "$(median_ns "$file" BM_ChartRefresh)" 1e6 6)"
    local synced plain sync
    synced=$(median_ns "$file" BM_HalfWriteAndSync/real_time)
    plain=$(median_ns "$file" BM_HalfWrite/real_time)
    sync=$(awk -v a="$synced" -v b="$plain" 'BEGIN { printf "%.1f", a - b }')
    echo "== Capture file (one 2 s ring half, 352800 bytes, every 20th tick)"
    printf '  write + fdatasync %8.3f ms, write alone %.3f ms: the sync costs %.3f ms per half\n' \
        "$(ratio "$synced" 1e6 6)" "$(ratio "$plain" 1e6 6)" "$(ratio "$sync" 1e6 6)"
    # Spread over the 20 ticks of a half: ns / 20 / 1e8 * 100 percent.
    printf '  = %s %% of the 100 ms tick on average (goal under 1 %%), %s %% of the tick that writes\n' \
        "$(ratio "$sync" 2e7 4)" "$(ratio "$sync" 1e6 2)"
}

# The editor's waveform drawing at Z = 512 in 1000 columns, all of them
# showing audio: a full redraw and one drag step, each against a plain loop
# that reads the same peak-table entries as the full redraw.
report_editor_draw_bench() {
    local file=$1 draw drag reads
    draw=$(median_ns "$file" BM_DrawWaveform)
    drag=$(median_ns "$file" BM_RedrawSelectionChange)
    reads=$(median_ns "$file" BM_PlainTableLoop)
    echo "== Editor waveform (Z = 512, 1000 columns: about two million table reads; load average $(cut -d' ' -f1-3 /proc/loadavg))"
    printf '  full redraw     %10.4f ms  = %s x the plain table loop (goal within 1.5 x)\n' \
        "$(ratio "$draw" 1e6 6)" "$(ratio "$draw" "$reads" 2)"
    printf '  drag step       %10.4f ms  = %s x the plain table loop (goal within 3 x)\n' \
        "$(ratio "$drag" 1e6 6)" "$(ratio "$drag" "$reads" 2)"
    printf '  plain loop      %10.4f ms  (the table entries of one full redraw)\n' \
        "$(ratio "$reads" 1e6 6)"
    add_goal "Full waveform redraw, Z = 512" "$(ratio "$draw" 1e6 3) ms" \
        "plain table loop $(ratio "$reads" 1e6 3) ms" "$(ratio "$draw" "$reads" 2)" "<= 1.5"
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

# Fade in, normalise and amplify (130 %) of a 10-minute recording (6000
# Blocks, 105.8 MB) from the capture file into Edit.raw, against dd reading
# and writing the same bytes (the I/O the effect cannot avoid) and against
# sox doing the same to the same raw file in the cache: a linear fade-in over
# the whole 600 s, gain -n (to 0 dBFS; sox reads the audio twice) and vol
# 1.3. sox dithers its 16-bit output unless told -D, which the program never
# does; -D is the fairer peer. Timed in REPETITIONS rounds, the effects, dd
# and sox back to back in each; each ratio is the median of the rounds' own.
# Then the split of one fade in into reading, processing and writing.
report_editor_effects_bench() {
    local file=$1 i round reading samples scan write
    local input=$EFFECTS_DIR/effects_input.raw output=$EFFECTS_DIR/peer_out.raw
    local raw=(-t raw -r 44100 -e signed -b 16 -c 2)
    declare -A ours=() toDd=() toSox=() soxTimes=()
    local dds=() loads=() effect
    local -A soxArgs=([FadeIn]="fade t 600" [Normalize]="gain -n" [Amplify]="vol 1.3")
    for ((i = 0; i < REPETITIONS; i++)); do
        round=$RESULTS/effects_round.$i.json
        "$BUILD/bench/editor_effects_bench" --benchmark_filter='WholeRecording' \
            --benchmark_out="$round" --benchmark_out_format=json >/dev/null 2>>"$RESULTS/effects_rounds.log"
        local dd
        dd=$(median_command_ns dd if="$input" of="$output" bs=1M)
        dds+=("$dd")
        loads+=("$(cut -d' ' -f1 /proc/loadavg)")
        for effect in FadeIn Normalize Amplify; do
            local time sox
            time=$(entry_ns "$round" "BM_${effect}WholeRecording/real_time")
            # shellcheck disable=SC2086
            sox=$(median_command_ns sox -D "${raw[@]}" "$input" -t raw "$output" ${soxArgs[$effect]})
            ours[$effect]+="$time "
            soxTimes[$effect]+="$sox "
            toDd[$effect]+="$(ratio "$time" "$dd" 4) "
            toSox[$effect]+="$(ratio "$time" "$sox" 4) "
        done
    done
    rm -f "$output"
    local ddMedian
    ddMedian=$(median_of "${dds[@]}")
    echo "== Editor effects (10 minutes, 6000 Blocks, 105.8 MB; capture file -> Edit.raw) in $REPETITIONS rounds (load average $(cut -d' ' -f1-3 /proc/loadavg); 1-min load per round: ${loads[*]})"
    printf '  dd of the same bytes (bs=1M) %.1f ms\n' "$(ratio "$ddMedian" 1e6 4)"
    for effect in FadeIn Normalize Amplify; do
        # shellcheck disable=SC2086
        local time sox ddRatio soxRatio
        time=$(median_of ${ours[$effect]})
        sox=$(median_of ${soxTimes[$effect]})
        ddRatio=$(median_decimal ${toDd[$effect]})
        soxRatio=$(median_decimal ${toSox[$effect]})
        printf '  %-9s %8.1f ms = %.2f x dd (rounds: %s), %.2f x sox -D %s (%.1f ms) (goal <= 2 x dd)\n' \
            "$effect" "$(ratio "$time" 1e6 4)" "$ddRatio" "${toDd[$effect]}" "$soxRatio" \
            "${soxArgs[$effect]}" "$(ratio "$sox" 1e6 4)"
        add_goal "$effect, 10 min, against dd" "$(ratio "$time" 1e6 1) ms" \
            "dd $(ratio "$ddMedian" 1e6 1) ms" "$(ratio "$ddRatio" 1 2)" "<= 2"
        add_goal "  the same against sox -D ${soxArgs[$effect]}" "$(ratio "$time" 1e6 1) ms" \
            "sox $(ratio "$sox" 1e6 1) ms" "$(ratio "$soxRatio" 1 2)" ""
    done
    reading=$(median_ns "$file" BM_SplitReadSelection/real_time)
    samples=$(median_ns "$file" BM_SplitFadeInSamples/real_time)
    scan=$(median_ns "$file" BM_SplitScanExtremes/real_time)
    write=$(median_ns "$file" BM_SplitWriteEditFile/real_time)
    printf '  fade in split:  reading %.1f ms, samples %.1f ms, extremes %.1f ms, writing %.1f ms\n' \
        "$(ratio "$reading" 1e6 4)" "$(ratio "$samples" 1e6 4)" "$(ratio "$scan" 1e6 4)" \
        "$(ratio "$write" 1e6 4)"
}

# entry_counter FILE ENTRY COUNTER: a user counter of one entry.
entry_counter() {
    awk -v want="\"$2\"," -v counter="\"$3\":" '
        /"name":/ { current = $2 }
        current == want && $1 == counter { value = $2; sub(",", "", value); print value; exit }' "$1"
}

# fresh_command_ns OUTPUT COMMAND...: one run of a command with OUTPUT
# deleted and the disk synced before it (untimed), as the export benchmark
# does between its saves. Prints the wall time and the CPU time (user +
# system) of the run in ns. OUTPUT is left.
fresh_command_ns() {
    local output=$1 start wall before=$RESULTS/times.before after=$RESULTS/times.after
    shift
    rm -f "$output" && sync
    start=$(date +%s%N)
    # times is a builtin: nothing but the command runs between the two.
    times >"$before"
    "$@" >/dev/null 2>&1
    times >"$after"
    wall=$(($(date +%s%N) - start))
    echo "$wall $(($(children_cpu_ns "$after") - $(children_cpu_ns "$before")))"
}

# median_fresh_command_ns OUTPUT COMMAND...: the median wall and CPU times in
# ns of REPETITIONS fresh runs, after one run that is not timed.
median_fresh_command_ns() {
    local i wall cpu walls=() cpus=()
    fresh_command_ns "$@" >/dev/null
    for ((i = 0; i < REPETITIONS; i++)); do
        read -r wall cpu < <(fresh_command_ns "$@")
        walls+=("$wall")
        cpus+=("$cpu")
    done
    echo "$(median_of "${walls[@]}") $(median_of "${cpus[@]}")"
}

# children_cpu_ns FILE: the user + system time of a shell's finished children
# from the output of times in FILE.
children_cpu_ns() {
    awk 'NR == 2 {
        total = 0
        for (i = 1; i <= 2; ++i) { split($i, t, /[ms]/); total += t[1] * 60000 + t[2] * 1000 }
        printf "%.0f\n", total * 1000000 }' "$1"
}

# median_of VALUES...: the median of integer values, with one decimal.
median_of() {
    printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 }
        END { printf "%.1f\n", (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

# median_decimal VALUES...: the median of decimal values.
median_decimal() {
    printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 }
        END { printf "%.4f\n", (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

# export_round FILTER FILE: one run of the export benchmarks matching FILTER,
# results in FILE.
export_round() {
    "$BUILD/bench/export_bench" --benchmark_filter="$1" --benchmark_out="$2" \
        --benchmark_out_format=json >/dev/null 2>>"$RESULTS/export_rounds.log"
}

# Saving as WAV and MP3 from raw 44100 Hz 16-bit stereo (a tone mix over
# noise), each save end to end (reading, converting or encoding, writing,
# progress with the window's processEvents), against the reference tool on the
# same file. Outputs are deleted and the disk synced before every timed run of
# either side; nothing is synced inside a timed run.
report_export_bench() {
    local file=$1 wav quiet copying reading converting writing messages cp wav8 sox soxD soxSame
    local ignored
    local hour=$EXPORT_DIR/export_input_1h.raw tenMinutes=$EXPORT_DIR/export_input_10min.raw
    local raw=(-t raw -r 44100 -e signed -b 16 -c 2)
    quiet=$(median_ns "$file" BM_WavExportOneHourWithoutMessages/iterations:1/real_time)
    copying=$(median_ns "$file" BM_WavSplitCopyHour/iterations:1/real_time)
    reading=$(median_ns "$file" BM_WavSplitReadHour/iterations:1/real_time)
    converting=$(median_ns "$file" BM_WavSplitConvertHour/iterations:1/real_time)
    writing=$(median_ns "$file" BM_WavSplitWriteHour/iterations:1/real_time)
    messages=$(median_ns "$file" BM_WavSplitLetMessagesRunHour/iterations:1/real_time)
    # The hour's save and cp of the raw file, back to back in each round.
    local i round wall cpu wavs=() cps=() ratios=()
    local wavName=BM_WavExportOneHour/iterations:1/real_time
    fresh_command_ns "$EXPORT_DIR/cp_out.raw" cp "$hour" "$EXPORT_DIR/cp_out.raw" >/dev/null
    for ((i = 0; i < REPETITIONS; i++)); do
        round=$RESULTS/wav_round.$i.json
        export_round '^BM_WavExportOneHour/' "$round"
        read -r wall cpu < <(fresh_command_ns "$EXPORT_DIR/cp_out.raw" cp "$hour" "$EXPORT_DIR/cp_out.raw")
        wavs+=("$(entry_ns "$round" "$wavName")")
        cps+=("$wall")
        ratios+=("$(ratio "${wavs[i]}" "$wall" 4)")
    done
    rm -f "$EXPORT_DIR/cp_out.raw"
    wav=$(median_of "${wavs[@]}")
    cp=$(median_of "${cps[@]}")
    local wavRatio
    wavRatio=$(median_decimal "${ratios[@]}")
    wav8=$(median_ns "$file" BM_WavExport22050Mono8TenMinutes/iterations:3/real_time)
    read -r sox ignored < <(median_fresh_command_ns "$EXPORT_DIR/sox_out.wav" \
        sox "${raw[@]}" "$tenMinutes" -r 22050 -c 1 -b 8 "$EXPORT_DIR/sox_out.wav")
    read -r soxD ignored < <(median_fresh_command_ns "$EXPORT_DIR/sox_out.wav" \
        sox -D "${raw[@]}" "$tenMinutes" -r 22050 -c 1 -b 8 "$EXPORT_DIR/sox_out.wav")
    read -r soxSame ignored < <(median_fresh_command_ns "$EXPORT_DIR/sox_out.wav" \
        sox -D "${raw[@]}" "$tenMinutes" -r 22050 -b 8 "$EXPORT_DIR/sox_out.wav" remix 1 downsample 2)
    rm -f "$EXPORT_DIR/sox_out.wav"
    echo "== Saving (WAV and MP3 writers; load average $(cut -d' ' -f1-3 /proc/loadavg))"
    printf '  WAV 44100/16/stereo, 1 h (635 MB) %9.1f ms = %.2f x cp of the raw file (%.1f ms) (goal <= 1)\n' \
        "$(ratio "$wav" 1e6 4)" "$wavRatio" "$(ratio "$cp" 1e6 4)"
    printf '  %46s   (medians of %s rounds of save and cp; the ratio is the median of the\n' "" "$REPETITIONS"
    printf '  %46s   rounds'"'"' ratios: %s)\n' "" "${ratios[*]}"
    printf '  %46s   split: copying in the kernel %.1f ms (this format); a format that converts\n' \
        "" "$(ratio "$copying" 1e6 4)"
    printf '  %46s   reads %.1f ms, converts %.1f ms, writes %.1f ms;\n' \
        "" "$(ratio "$reading" 1e6 4)" "$(ratio "$converting" 1e6 4)" "$(ratio "$writing" 1e6 4)"
    printf '  %46s   messages by time %.1f ms; the save without messages %.1f ms = %s x cp\n' \
        "" "$(ratio "$messages" 1e6 4)" "$(ratio "$quiet" 1e6 4)" "$(ratio "$quiet" "$cp" 2)"
    printf '  WAV 22050/8/mono, 10 min          %9.1f ms = %s x sox (%.1f ms: mixes the channels, resamples, dithers)\n' \
        "$(ratio "$wav8" 1e6 4)" "$(ratio "$wav8" "$sox" 3)" "$(ratio "$sox" 1e6 4)"
    printf '  %46s = %s x sox -D (%.1f ms: the same without dither)\n' \
        "" "$(ratio "$wav8" "$soxD" 3)" "$(ratio "$soxD" 1e6 4)"
    printf '  %46s = %s x sox -D remix 1 downsample 2 (%.1f ms: left channel, every other frame,\n' \
        "" "$(ratio "$wav8" "$soxSame" 3)" "$(ratio "$soxSame" 1e6 4)"
    printf '  %46s   as the writer does) (goal < 1 against each)\n' ""
    add_goal "WAV 44100/16/stereo, 1 h" "$(ratio "$wav" 1e6 1) ms" "cp $(ratio "$cp" 1e6 1) ms" \
        "$(ratio "$wavRatio" 1 2)" "<= 1.0"
    report_mp3_rounds "$tenMinutes"
    report_codec_rounds "$tenMinutes"
}

# FLAC level 5 and Opus 128 kbit/s saves of the 10-minute input against
# flac -5 and opusenc --bitrate 128 on the same raw file, in REPETITIONS
# rounds, each the two saves and both peers back to back; each ratio is the
# median of the rounds' own.
report_codec_rounds() {
    local input=$1 i round wall cpu flacRatios=() opusRatios=() flacWalls=() opusWalls=()
    local flacOut=$EXPORT_DIR/flac_out.flac opusOut=$EXPORT_DIR/opusenc_out.opus
    local flac=(flac -s -f -5 --force-raw-format --endian=little --sign=signed --channels=2
        --bps=16 --sample-rate=44100 -o "$flacOut" "$input")
    local opusenc=(opusenc --quiet --bitrate 128 --raw --raw-rate 44100 --raw-chan 2 "$input"
        "$opusOut")
    local flacName=BM_FlacExportLevel5TenMinutes/iterations:1/process_time/real_time
    local opusName=BM_OpusExport128StereoTenMinutes/iterations:1/process_time/real_time
    local ours reference flacWall opusWall oursFlac oursOpus
    for ((i = 0; i < REPETITIONS; i++)); do
        round=$RESULTS/codec_round.$i.json
        export_round '^BM_(Flac|Opus)Export' "$round"
        read -r wall cpu < <(fresh_command_ns "$flacOut" "${flac[@]}")
        flacWalls+=("$wall")
        ours=$(entry_ns "$round" "$flacName")
        flacRatios+=("$(ratio "$ours" "$wall" 4)")
        read -r wall cpu < <(fresh_command_ns "$opusOut" "${opusenc[@]}")
        opusWalls+=("$wall")
        ours=$(entry_ns "$round" "$opusName")
        opusRatios+=("$(ratio "$ours" "$wall" 4)")
    done
    flacWall=$(median_of "${flacWalls[@]}")
    opusWall=$(median_of "${opusWalls[@]}")
    oursFlac=$(median_decimal "${flacRatios[@]}")
    oursOpus=$(median_decimal "${opusRatios[@]}")
    echo "== FLAC level 5 and Opus 128 kbit/s, 10 min stereo: $REPETITIONS rounds against flac -5 and opusenc --bitrate 128"
    printf '  FLAC %.2f x flac -5 (%.2f s; rounds: %s)\n' "$oursFlac" "$(ratio "$flacWall" 1e9 4)" \
        "${flacRatios[*]}"
    printf '  Opus %.2f x opusenc (%.2f s; rounds: %s)\n' "$oursOpus" "$(ratio "$opusWall" 1e9 4)" \
        "${opusRatios[*]}"
    add_goal "FLAC level 5, 10 min" "$(ratio "$oursFlac" 1 2) x" \
        "flac -5 $(ratio "$flacWall" 1e9 2) s" "$(ratio "$oursFlac" 1 2)" "<= 1.2"
    add_goal "Opus 128 kbit/s, 10 min" "$(ratio "$oursOpus" 1 2) x" \
        "opusenc $(ratio "$opusWall" 1e9 2) s" "$(ratio "$oursOpus" 1 2)" "<= 1.2"
    rm -f "$flacOut" "$opusOut"
}

# MP3 saves of the 10-minute input (128 kbit/s CBR stereo) against lame as
# a user types it (its defaults: quality 3, bit reservoir, info tag) and
# ffmpeg's libmp3lame on the same file. The save runs pinned with taskset to
# 1, 2, 4 and 8 cores (as many as there are), and the library takes one
# worker per core it may run on. This machine's speed drifts and it is
# shared, so the saves are timed in REPETITIONS rounds, each every save and
# both peers back to back; each ratio is the median of the rounds' own.
# Then the decoded length of each file against the input's.
report_mp3_rounds() {
    local input=$1 i n round wall cpu
    local mp3Name=BM_Mp3Export128StereoTenMinutes/iterations:1/process_time/real_time
    local lameOut=$EXPORT_DIR/lame_out.mp3 ffmpegOut=$EXPORT_DIR/ffmpeg_out.mp3
    local lame=(lame -r -s 44.1 --bitwidth 16 --signed --little-endian -b 128 --quiet
        "$input" "$lameOut")
    local ffmpeg=(ffmpeg -nostdin -v error -y -f s16le -ar 44100 -ac 2 -i "$input"
        -c:a libmp3lame -b:a 128k "$ffmpegOut")
    local counts=() cores
    cores=$(nproc)
    for n in 1 2 4 8; do
        ((n <= cores)) && counts+=("$n")
    done
    declare -A walls=() cpus=() lameRatios=() ffmpegRatios=() scaling=()
    local lameWalls=() ffmpegWalls=() loads=()
    fresh_command_ns "$lameOut" "${lame[@]}" >/dev/null
    for ((i = 0; i < REPETITIONS; i++)); do
        local roundWalls=()
        for n in "${counts[@]}"; do
            round=$RESULTS/mp3_round.$n.$i.json
            taskset -c "0-$((n - 1))" "$BUILD/bench/export_bench" --benchmark_filter='^BM_Mp3Export' \
                --benchmark_out="$round" --benchmark_out_format=json >/dev/null 2>>"$RESULTS/export_rounds.log"
            roundWalls[n]=$(entry_ns "$round" "$mp3Name")
            walls[$n]+="${roundWalls[n]} "
            cpus[$n]+="$(entry_ns "$round" "$mp3Name" cpu_time) "
        done
        read -r wall cpu < <(fresh_command_ns "$lameOut" "${lame[@]}")
        lameWalls+=("$wall")
        local lameWall=$wall
        read -r wall cpu < <(fresh_command_ns "$ffmpegOut" "${ffmpeg[@]}")
        ffmpegWalls+=("$wall")
        loads+=("$(cut -d' ' -f1 /proc/loadavg)")
        for n in "${counts[@]}"; do
            lameRatios[$n]+="$(ratio "${roundWalls[n]}" "$lameWall" 4) "
            ffmpegRatios[$n]+="$(ratio "${roundWalls[n]}" "$wall" 4) "
            # The time on n workers against 1/n of the time on one.
            scaling[$n]+="$(awk -v a="${roundWalls[n]}" -v b="${roundWalls[1]}" -v n="$n" \
                'BEGIN { printf "%.4f", a / (b / n) }') "
        done
    done
    local lameWall ffmpegWall
    lameWall=$(median_of "${lameWalls[@]}")
    ffmpegWall=$(median_of "${ffmpegWalls[@]}")
    echo "== MP3 128 kbit/s CBR stereo, 10 min: $REPETITIONS rounds of the save on ${counts[*]} cores, lame -b 128, ffmpeg (load average $(cut -d' ' -f1-3 /proc/loadavg); 1-min load per round: ${loads[*]})"
    printf '  lame -b 128 %.2f s, ffmpeg -c:a libmp3lame -b:a 128k %.2f s (medians)\n' \
        "$(ratio "$lameWall" 1e9 4)" "$(ratio "$ffmpegWall" 1e9 4)"
    for n in "${counts[@]}"; do
        # shellcheck disable=SC2086
        local ours oursCpu toLame toFfmpeg scale
        ours=$(median_of ${walls[$n]})
        oursCpu=$(median_of ${cpus[$n]})
        toLame=$(median_decimal ${lameRatios[$n]})
        toFfmpeg=$(median_decimal ${ffmpegRatios[$n]})
        scale=$(median_decimal ${scaling[$n]})
        printf '  %d core(s): %.2f s (CPU %.2f s) = %.2f x lame, %.2f x ffmpeg; %.2f x 1/%d of one worker (rounds: %s)\n' \
            "$n" "$(ratio "$ours" 1e9 4)" "$(ratio "$oursCpu" 1e9 4)" "$toLame" "$toFfmpeg" \
            "$scale" "$n" "${lameRatios[$n]}"
        local goal=""
        [[ $n == 4 ]] && goal="<= 0.55"
        [[ $n == 8 ]] && goal="<= 0.3"
        add_goal "MP3 128 kbit/s CBR, 10 min, $n worker(s)" "$(ratio "$ours" 1e9 2) s" \
            "lame -b 128 $(ratio "$lameWall" 1e9 2) s" "$(ratio "$toLame" 1 2)" "$goal" "$n"
        add_goal "  the same against ffmpeg libmp3lame" "$(ratio "$ours" 1e9 2) s" \
            "ffmpeg $(ratio "$ffmpegWall" 1e9 2) s" "$(ratio "$toFfmpeg" 1 2)" "" "$n"
        ((n > 1)) && add_goal "  time on $n workers / (1/$n of one worker)" "$(ratio "$ours" 1e9 2) s" \
            "one worker / $n" "$(ratio "$scale" 1 2)" "<= 1.15" "$n"
    done
    # Decoded lengths: our last save kept, lame's and ffmpeg's last outputs.
    local kept=$EXPORT_DIR/export_out_128.mp3.kept inputFrames oursFfmpeg oursMpg123 lameFrames ffmpegFrames
    TOVRIK_EXPORT_KEEP=1 "$BUILD/bench/export_bench" --benchmark_filter='^BM_Mp3Export' \
        >/dev/null 2>>"$RESULTS/export_rounds.log"
    inputFrames=$(($(stat -c %s "$input") / 4))
    decoded_frames() { ffmpeg -nostdin -v error -i "$1" -f s16le -ac 2 - | wc -c | awk '{ print $1 / 4 }'; }
    oursFfmpeg=$(decoded_frames "$kept")
    oursMpg123=$(mpg123 -q -s "$kept" 2>/dev/null | wc -c | awk '{ print $1 / 4 }')
    lameFrames=$(decoded_frames "$lameOut")
    ffmpegFrames=$(decoded_frames "$ffmpegOut")
    printf '  decoded length - input length, in samples: ours %d (ffmpeg), %d (mpg123); lame %d, ffmpeg %d (ffmpeg)\n' \
        "$((oursFfmpeg - inputFrames))" "$((oursMpg123 - inputFrames))" \
        "$((lameFrames - inputFrames))" "$((ffmpegFrames - inputFrames))"
    add_goal "MP3 decoded length - input, samples" "$((oursFfmpeg - inputFrames)) (mpg123 $((oursMpg123 - inputFrames)))" \
        "lame $((lameFrames - inputFrames)), ffmpeg $((ffmpegFrames - inputFrames))" "-" "0" ""
    rm -f "$lameOut" "$ffmpegOut" "$kept"
}

# The board's press: open and play commands to the first frames handed to
# the output (ALSA's null device), for a 5-second and a 10-minute MP3 that the
# program makes with sox and lame in BOARD_DIR. Streaming makes the time
# independent of the file's length.
report_board_start_bench() {
    local file=$1 short long
    short=$(median_ns "$file" BM_PressToFirstFrames/5/iterations:3/manual_time)
    long=$(median_ns "$file" BM_PressToFirstFrames/600/iterations:3/manual_time)
    echo "== Board press to first frames (open + play, null output device)"
    printf '  5-second MP3    %10.2f ms\n' "$(ratio "$short" 1e6 4)"
    printf '  10-minute MP3   %10.2f ms  = %s x the 5-second file (goal under 1.5)\n' \
        "$(ratio "$long" 1e6 4)" "$(ratio "$long" "$short" 2)"
}

# Loading a found recording without its peak cache (the scan and the
# dialog's progress calls), against cat of the same file, warm (in the page
# cache) and cold (the page cache dropped before each run of either: this
# slows the other work on a shared machine for a moment). REPETITIONS rounds
# of ours and cat back to back; each ratio is the median of the rounds' own.
report_found_recording_bench() {
    local hours mode i round load loadCpu cat catCpu
    local program=$BUILD/bench/found_recording_bench
    local name
    echo "== Found recording (\"test\") scanned for its peak cache in $REPETITIONS rounds; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    for hours in 1 10; do
        name="BM_LoadFoundRecording/$hours/iterations:1/process_time/real_time"
        for mode in warm cold; do
            local ratios=() walls=() cpus=() cats=() catCpus=()
            for ((i = 0; i < REPETITIONS; i++)); do
                round=$RESULTS/found_round.$hours.$mode.$i.json
                [[ $mode == cold ]] && drop_caches
                if [[ $mode == cold ]]; then
                    TOVRIK_FOUND_COLD=1 "$program" --benchmark_filter="BM_LoadFoundRecording/$hours/" \
                        --benchmark_out="$round" --benchmark_out_format=json >/dev/null 2>>"$RESULTS/found_rounds.log"
                    drop_caches
                else
                    "$program" --benchmark_filter="BM_LoadFoundRecording/$hours/" \
                        --benchmark_out="$round" --benchmark_out_format=json >/dev/null 2>>"$RESULTS/found_rounds.log"
                fi
                load=$(entry_ns "$round" "$name")
                loadCpu=$(entry_ns "$round" "$name" cpu_time)
                read -r cat catCpu < <(timed_command_ns cat "$FOUND_DIR/found_${hours}h.raw")
                walls+=("$load")
                cpus+=("$loadCpu")
                cats+=("$cat")
                catCpus+=("$catCpu")
                ratios+=("$(ratio "$load" "$cat" 4)")
            done
            local wall cpu catWall catCpuMedian toCat goal
            wall=$(median_of "${walls[@]}")
            cpu=$(median_of "${cpus[@]}")
            catWall=$(median_of "${cats[@]}")
            catCpuMedian=$(median_of "${catCpus[@]}")
            toCat=$(median_decimal "${ratios[@]}")
            goal="<= 1.05"
            [[ $mode == cold ]] && goal="<= 1.1"
            printf '  %2d h %-4s %10.1f ms (CPU %.1f ms) = %.2f x cat (%.1f ms, CPU %.1f ms) (rounds: %s) (goal %s)\n' \
                "$hours" "$mode" "$(ratio "$wall" 1e6 4)" "$(ratio "$cpu" 1e6 4)" "$toCat" \
                "$(ratio "$catWall" 1e6 4)" "$(ratio "$catCpuMedian" 1e6 4)" "${ratios[*]}" "$goal"
            add_goal "Found recording scanned, $hours h, $mode" "$(ratio "$wall" 1e6 1) ms" \
                "cat $(ratio "$catWall" 1e6 1) ms" "$(ratio "$toCat" 1 2)" "$goal"
        done
    done
}

# drop_caches: writes back and drops the page cache (root only).
drop_caches() {
    sync
    echo 3 >/proc/sys/vm/drop_caches
}

# timed_command_ns COMMAND...: one run's wall and CPU (user + system) times
# in ns, output to /dev/null.
timed_command_ns() {
    local start wall before=$RESULTS/times.before after=$RESULTS/times.after
    start=$(date +%s%N)
    times >"$before"
    "$@" >/dev/null 2>&1
    times >"$after"
    wall=$(($(date +%s%N) - start))
    echo "$wall $(($(children_cpu_ns "$after") - $(children_cpu_ns "$before")))"
}

report_raw() {
    echo "== $(basename "$1" .json) (no reference yet)"
    awk '/"name":/ && /_median"/ { name = $2 }
         name != "" && /"real_time":/ { print "  " name, $2 }
         name != "" && /"time_unit":/ { print "  unit", $2; name = "" }' "$1"
}

# wanted NAME: whether BENCH_ONLY lets the program NAME run.
wanted() {
    [[ -z ${BENCH_ONLY:-} || " $BENCH_ONLY " == *" $1 "* ]]
}

for program in "$BUILD"/bench/*_bench; do
    name=$(basename "$program")
    wanted "$name" || continue
    file=$RESULTS/$name.json
    # The hour's WAV save and the MP3 saves are timed in rounds with their
    # reference (report_export_bench).
    filter=()
    [[ $name == export_bench ]] && filter=('--benchmark_filter=-BM_Mp3|BM_WavExportOneHour/|BM_Flac|BM_Opus')
    [[ $name == editor_effects_bench ]] && filter=('--benchmark_filter=BM_Split')
    # The found recording's loads run in rounds with cat (report_found_recording_bench).
    if [[ $name == found_recording_bench ]]; then
        report_found_recording_bench
        continue
    fi
    "$program" --benchmark_repetitions="$REPETITIONS" --benchmark_report_aggregates_only=true \
        "${filter[@]}" --benchmark_out="$file" --benchmark_out_format=json >/dev/null 2>"$RESULTS/$name.log"
    if declare -F "report_$name" >/dev/null; then
        "report_$name" "$file"
    else
        report_raw "$file"
    fi
done

# The recorder's CPU in its real window, monitoring and recording: the median
# of three runs of recorder_cpu.sh for each, against the goal of 1 % of one
# core (the program it is compared with in the issue, at 10-15 %, is not run
# here).
if wanted recorder_cpu; then
    for ((i = 0; i < 3; i++)); do
        TOVRIK_CPU_SECONDS=${BENCH_CPU_SECONDS:-20} "$ROOT/bench/recorder_cpu.sh" \
            "$BUILD/recorder/TovrikRecorder" | tee "$RESULTS/recorder_cpu.$i.txt"
    done
    for state in monitoring recording; do
        share=$(awk -v s="$state" '$1 == s { print $9 }' "$RESULTS"/recorder_cpu.*.txt |
            sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
        add_goal "Recorder CPU while $state (median of 3)" "$share % of one core" \
            "1 % of one core" "$(ratio "$share" 1 2)" "< 1"
    done
fi

print_goals
