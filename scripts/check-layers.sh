#!/usr/bin/env bash
# Fails when a source file includes from a layer above its own, so that the
# dependency directions of docs/DESIGN.md ("Layers") hold. Run by
# scripts/test.sh; run it alone from anywhere in the repository.
#
# The recorder's folders are ordered platform < core < export < editor <
# capture < the program entry; a file includes only from its own folder or
# one below it; common/, which both programs share, lies below them all.
# Inside them, plain units sit below drawings, and drawings
# below windows: a unit includes neither, a drawing includes no window, and
# a unit includes no Qt Widgets header. The board includes
# nothing of the recorder but common/, common/ includes nothing of either, the
# encoder library includes only its own files, and the recorder reaches
# the encoder library only through its interface header. A test folder
# includes from its own folder and below, tests/support and its own helpers.
set -euo pipefail
cd "$(dirname "$0")/.."

# Drawings and windows of the recorder; every other recorder file outside
# recorder/platform is a plain unit. A new window or drawing is added here.
drawings=(
    recorder/core/Painting recorder/core/TextColor
    recorder/editor/Graph2 recorder/editor/EditorGlyphs
    recorder/capture/Graph recorder/capture/LevelIcons
)
windows=(
    recorder/core/About recorder/core/Colors
    recorder/export/SaveSettings recorder/export/progress
    recorder/editor/Edit recorder/editor/EditCommands recorder/editor/EditSave
    recorder/editor/PlayCursor recorder/editor/ViewScrollBar
    recorder/capture/main recorder/capture/Info
    recorder/main
)

qt_headers=$(pkg-config --variable=includedir Qt6Widgets 2>/dev/null || true)
if [[ ! -d $qt_headers/QtWidgets ]]; then
    echo "check-layers: Qt 6 Widgets headers not found (pkg-config Qt6Widgets)" >&2
    exit 2
fi

declare -A kinds
for entry in "${drawings[@]}"; do kinds[$entry]=1; done
for entry in "${windows[@]}"; do kinds[$entry]=2; done

# Both set REPLY rather than print, so that no subshell runs per include.
folder_rank() { # the layer of a path's folder; empty outside the recorder
    case $1 in
        common/*) REPLY=0 ;;
        recorder/platform/*) REPLY=1 ;;
        recorder/core/*) REPLY=2 ;;
        recorder/export/*) REPLY=3 ;;
        recorder/editor/*) REPLY=4 ;;
        recorder/capture/*) REPLY=5 ;;
        recorder/main.*) REPLY=6 ;;
        *) REPLY="" ;;
    esac
}

kind_rank() { # 0 unit, 1 drawing, 2 window, 3 platform layer (free of this rule)
    if [[ $1 == recorder/platform/* ]]; then
        REPLY=3
    else
        REPLY=${kinds[${1%.*}]:-0}
    fi
}

kind_name=(unit drawing window platform)
faults=0
fault() {
    echo "$1:$2: includes \"$3\": $4"
    faults=$((faults + 1))
}

check_qt() {
    local file=$1 number=$2 header=$3
    [[ $file == recorder/* ]] || return 0
    kind_rank "$file"
    ((REPLY == 0)) || return 0
    if [[ -e $qt_headers/QtWidgets/$header ]]; then
        fault "$file" "$number" "<$header>" "a unit without a window uses no Qt Widgets header"
    fi
}

check_quoted() {
    local file=$1 number=$2 target=$3 own other
    case $file in
        board/*)
            [[ $target == board/* || $target == common/* ]] ||
                fault "$file" "$number" "$target" "the board includes only its own files and common/"
            ;;
        common/*)
            [[ $target == common/* ]] || fault "$file" "$number" "$target" "common/ includes only its own files"
            ;;
        lame_enc/*)
            [[ $target == lame_enc/* ]] || fault "$file" "$number" "$target" "the encoder library includes only its own files"
            ;;
        recorder/*)
            if [[ $target == lame_enc/* ]]; then
                [[ $target == lame_enc/EncoderApi.h ]] ||
                    fault "$file" "$number" "$target" "the recorder uses the encoder library only through its interface"
                return 0
            fi
            folder_rank "$file"
            own=$REPLY
            folder_rank "$target"
            other=$REPLY
            if [[ -z $other ]]; then
                fault "$file" "$number" "$target" "the recorder includes nothing outside recorder/"
            elif ((other > own)); then
                fault "$file" "$number" "$target" "${target%/*} is a layer above ${file%/*}"
            else
                kind_rank "$file"
                own=$REPLY
                kind_rank "$target"
                other=$REPLY
                if ((other < 3 && other > own)); then
                    fault "$file" "$number" "$target" "a ${kind_name[own]} includes no ${kind_name[other]}"
                fi
            fi
            ;;
        tests/*)
            check_test_include "$file" "$number" "$target"
            ;;
    esac
}

check_test_include() {
    local file=$1 number=$2 target=$3 folder
    folder=${file#tests/}
    folder=${folder%%/*}
    [[ $target == tests/support/* || $target == "tests/$folder/"* ]] && return 0
    case $folder in
        support)
            [[ $target == recorder/platform/* || $target == recorder/core/* ]] ||
                fault "$file" "$number" "$target" "test support builds on the platform and core layers only"
            ;;
        common | lame_enc)
            [[ $target == "$folder/"* ]] ||
                fault "$file" "$number" "$target" "the $folder tests include only $folder/"
            ;;
        board)
            [[ $target == board/* || $target == common/* ]] ||
                fault "$file" "$number" "$target" "the board tests include only board/ and common/"
            ;;
        platform | core | export | editor | capture)
            local own other
            folder_rank "recorder/$folder/x"
            own=$REPLY
            folder_rank "$target"
            other=$REPLY
            if [[ $target == lame_enc/EncoderApi.h && $folder != platform && $folder != core ]]; then
                return 0
            fi
            if [[ -z $other ]] || ((other > own)); then
                fault "$file" "$number" "$target" "the $folder tests include from recorder/$folder and the layers below it"
            fi
            ;;
    esac
}

# One grep over every file: "file:line:#include ...".
while IFS=: read -r file number line; do
    if [[ $line =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
        check_quoted "$file" "$number" "${BASH_REMATCH[1]}"
    elif [[ $line =~ \#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z0-9]*)\> ]]; then
        check_qt "$file" "$number" "${BASH_REMATCH[1]}"
    fi
done < <(git ls-files -z --cached --others --exclude-standard -- \
    'recorder/*.h' 'recorder/*.cpp' 'board/*.h' 'board/*.cpp' 'common/*.h' 'common/*.cpp' \
    'lame_enc/*.h' 'lame_enc/*.cpp' 'tests/*.h' 'tests/*.cpp' |
    xargs -0 grep -n -H '^[[:space:]]*#[[:space:]]*include')

if ((faults > 0)); then
    echo "check-layers: $faults include(s) against the layer directions" >&2
    exit 1
fi
echo "check-layers: every include points down"
