#!/usr/bin/env bash
# The recorder's own CPU time while it monitors and while it records, in the
# real window under Xvfb, fed by an input paced like a sound card (a tone
# handed over a period at a time, read by ALSA's file plugin).
#
# Prints, for each state, the CPU time the process used per 100 ms of wall
# time and the same as a share of one core, with the load average beside it.
# Usage: bench/recorder_cpu.sh [PROGRAM] (default build-bench's
# TovrikRecorder). Environment: TOVRIK_CPU_DISPLAY (:99), TOVRIK_CPU_SECONDS
# (20 per state), TOVRIK_CPU_PERIOD_MS (50: the card's period, see below),
# TOVRIK_CPU_PERF (a folder: each state is also sampled with
# perf into <folder>/<state>.data and its costliest symbols printed),
# TOVRIK_CPU_SHOT (a PNG of the screen at the end).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM=${1:-$ROOT/build-bench/recorder/TovrikRecorder}
DISPLAY_NUMBER=${TOVRIK_CPU_DISPLAY:-:99}
SECONDS_PER_STATE=${TOVRIK_CPU_SECONDS:-20}
PERIOD_MS=${TOVRIK_CPU_PERIOD_MS:-50}
WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb "$DISPLAY_NUMBER" -screen 0 1280x1024x24 >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 50); do
    DISPLAY=$DISPLAY_NUMBER xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
done
DISPLAY=$DISPLAY_NUMBER openbox >/dev/null 2>&1 &
PIDS+=($!)

# Ten minutes of a 440/660 Hz tone at -12 dB.
sox -n -r 44100 -c 2 -b 16 -e signed -t raw "$WORK/tone.raw" synth 600 sine 440 sine 660 gain -12

# ALSA's file device over its null slave has no clock: it reads its input as
# fast as it is asked and takes a short read as the end of it. The input is
# therefore a stream socket whose reading end waits for the whole amount asked
# (SO_RCVLOWAT) and gets the frames due by the clock once per period, the
# newest 100 ms of them kept, as a sound card does. A card interrupts once per
# period, and the recorder asks for 50 ms periods; every delivery into the
# socket wakes the reading thread, so a finer step would wake it several
# times for one period, which a card does not. The recorder inherits the
# reading end as descriptor INPUT_FD, named as the device's infile.
INPUT_FD=19
cat >"$WORK/asound.conf" <<CONF
pcm.!default {
    type asym
    capture.pcm {
        type file
        slave.pcm { type null }
        file "/dev/null"
        infile $INPUT_FD
        format "raw"
    }
    playback.pcm { type null }
}
CONF

# A copy of the program, so that its work folder (Temp beside it) and the
# capture file it records are this run's own and go with it.
mkdir -p "$WORK/home" "$WORK/program"
cp "$PROGRAM" "$WORK/program/TovrikRecorder"
HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share \
    ALSA_CONFIG_PATH=$WORK/asound.conf DISPLAY=$DISPLAY_NUMBER \
    python3 - "$WORK/tone.raw" "$WORK/program/TovrikRecorder" "$WORK/recorder.pid" "$INPUT_FD" \
    "$PERIOD_MS" \
    >"$WORK/recorder.log" 2>&1 <<'PACER' &
import fcntl, os, socket, subprocess, sys, time
tone = open(sys.argv[1], 'rb').read()
reader, writer = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
reader.setsockopt(socket.SOL_SOCKET, socket.SO_RCVLOWAT, 2**31 - 1)
writer.setblocking(False)
fd = int(sys.argv[4])
period = int(sys.argv[5]) / 1000
def give_input():
    os.dup2(reader.fileno(), fd)  # the copy is inherited; the socket itself is not
recorder = subprocess.Popen([sys.argv[2]], preexec_fn=give_input, close_fds=False)
open(sys.argv[3], 'w').write(str(recorder.pid))
frame, backlog, sent = 4, 4410 * 4, 0
tone = memoryview(tone)
start = time.monotonic()
while recorder.poll() is None:
    due = int((time.monotonic() - start) * 44100) * frame
    while sent < due:
        begin = sent % len(tone)
        try:
            sent += writer.send(tone[begin:begin + min(due - sent, len(tone) - begin)])
        except BlockingIOError:
            sent = due  # the socket is full: these frames are lost, as on a card
    unread = int.from_bytes(fcntl.ioctl(reader.fileno(), 0x541B, b'\0' * 4), 'little')  # FIONREAD
    if unread > backlog:
        reader.recv((unread - backlog + frame - 1) // frame * frame, socket.MSG_DONTWAIT)
    time.sleep(period)
PACER
PIDS+=($!)
for _ in $(seq 50); do
    [[ -s $WORK/recorder.pid ]] && break
    sleep 0.1
done
RECORDER=$(cat "$WORK/recorder.pid")
PIDS=("$RECORDER" "${PIDS[@]}")

# thread_cpu_ns: every thread of the recorder with the CPU time it has run,
# in ns, one "tid ns" a line (the scheduler's count, finer than the clock
# ticks of /proc/PID/stat, which are 10 ms: 1 % of a 20 s measurement is 20
# of them).
thread_cpu_ns() {
    local stat
    for stat in /proc/"$RECORDER"/task/*/schedstat; do
        echo "$(basename "$(dirname "$stat")") $(cut -d' ' -f1 "$stat" 2>/dev/null || echo 0)"
    done
}

# measure LABEL: CPU per 100 ms over SECONDS_PER_STATE, summed over the
# threads (a thread that ends during the measurement is not counted).
measure() {
    local start end
    thread_cpu_ns >"$WORK/cpu.before"
    start=$(date +%s%N)
    if [[ -n ${TOVRIK_CPU_PERF:-} ]]; then
        mkdir -p "$TOVRIK_CPU_PERF"
        perf record -q -F 2000 -g -p "$RECORDER" -o "$TOVRIK_CPU_PERF/$1.data" \
            -- sleep "$SECONDS_PER_STATE" >/dev/null 2>&1
    else
        sleep "$SECONDS_PER_STATE"
    fi
    thread_cpu_ns >"$WORK/cpu.after"
    end=$(date +%s%N)
    awk -v label="$1" -v ns=$((end - start)) -v load="$(cut -d' ' -f1-3 /proc/loadavg)" \
        -v window="$RECORDER" '
        FNR == NR { before[$1] = $2; next }
        { used += $2 - before[$1]; if ($1 == window) windowUsed = $2 - before[$1] }
        END {
            cpuMs = used / 1e6; wallMs = ns / 1e6
            printf "  %-10s %6.3f ms CPU per 100 ms = %5.2f %% of one core (goal < 1 %%; load average %s)\n",
                label, cpuMs * 100 / wallMs, cpuMs * 100 / wallMs, load
            printf "  %-10s window thread %.2f %%, other threads %.2f %%\n", "",
                windowUsed / ns * 100, (used - windowUsed) / ns * 100 }' \
        "$WORK/cpu.before" "$WORK/cpu.after"
    if [[ -n ${TOVRIK_CPU_PERF:-} ]]; then
        perf report -i "$TOVRIK_CPU_PERF/$1.data" --stdio --no-children --sort dso,symbol \
            -g none --percent-limit 1.5 2>/dev/null | grep -v '^#' | grep -v '^$' | sed 's/^/    /'
    fi
}

sleep 6 # start-up, device opened by the status tick
# Qt makes a 1 x 1 helper window of the same name: the recorder's is the one
# taller than its canvas and status bar (323 px), the menu bar being the rest.
WINDOW= MENU_BAR=
for candidate in $(DISPLAY=$DISPLAY_NUMBER xdotool search --sync --name '^Tovrik Recorder$'); do
    height=$(DISPLAY=$DISPLAY_NUMBER xdotool getwindowgeometry --shell "$candidate" |
        awk -F= '$1 == "HEIGHT" { print $2 }')
    if ((height > 323)); then
        WINDOW=$candidate MENU_BAR=$((height - 323))
    fi
done
if [[ -z $WINDOW ]]; then
    echo "  the recorder's window was not found" >&2
    exit 1
fi
echo "== Recorder CPU in the real window (Xvfb $DISPLAY_NUMBER, paced input, ${SECONDS_PER_STATE} s each)"
measure monitoring

# The Record button lies at 232, 268 in the canvas under the menu bar (66 x 24).
DISPLAY=$DISPLAY_NUMBER xdotool mousemove --window "$WINDOW" 265 $((MENU_BAR + 280)) click 1
sleep 2
# Recording writes the capture file a ring half (2 s) at a time.
CAPTURE=$(find "$WORK" -name Tovrik.raw -newer "$WORK/tone.raw" 2>/dev/null | head -1)
if [[ -z $CAPTURE ]]; then
    sleep 2
    CAPTURE=$(find "$WORK" -name Tovrik.raw -newer "$WORK/tone.raw" 2>/dev/null | head -1)
fi
if [[ -z $CAPTURE ]]; then
    echo "  recording  not started: no capture file after clicking Record (menu bar ${MENU_BAR} px)" >&2
    exit 1
fi
measure recording
echo "  (capture file $(stat -c %s "$CAPTURE") bytes after recording)"
if [[ -n ${TOVRIK_CPU_SHOT:-} ]]; then
    DISPLAY=$DISPLAY_NUMBER import -window root "$TOVRIK_CPU_SHOT"
fi
