#!/usr/bin/env bash
# Runs the same kronvel-cli commands with the Linux build and with the Windows build under Wine,
# over copies of the same files, and requires the same standard output byte for byte, the same
# standard error and the same exit status. Lines that name a path (the two systems spell the
# work folder differently) are set aside. The files written are compared too; of a workbook, the
# parts that `sheet` writes into it (its package's time stamps aside).
#
#   same_on_windows.sh LINUX_CLI WINDOWS_CLI SOURCE_DIR [EMULATOR]    (EMULATOR: wine)
# KV_KEEP=1 keeps the work folder, with each command's outputs under */runs/.
set -euo pipefail
linux_cli="$1" windows_cli="$2" source="$3" emulator="${4:-wine}"
data="$source/tests/data"
work="$(mktemp -d "${TMPDIR:-/tmp}/kv-same-windows.XXXXXX")"
trap '[ -n "${KV_KEEP:-}" ] || rm -rf "$work"' EXIT

# One folder per build, each with the same inputs.
for side in linux windows; do
    mkdir -p "$work/$side/data" "$work/$side/fresh"
    cp "$data/guard/data/"YE*.ckv "$work/$side/data/"
    cp "$data/guard/batch.txt" "$data/guard/protocol.txt" "$data/guard/calc.xlsx" \
       "$data/guard/service.xlsx" "$data/calendars/open-data-2024-2026.csv" \
       "$data/calendars/calendar-2025.xml" "$work/$side/"
    # A file named in Cyrillic, with a line of each kind.
    printf '%s\r\n' "' Отпуск Ивановой" "1 01.03.2024 28" "2 01.03.2024 0 31.03.2024" \
        "3 x 5 10.03.2024" > "$work/$side/Отпуск.txt"
done

# The commands, one a line, words as sh takes them; "< FILE" gives standard input.
commands=(
    "--version --dir data"
    "calc --dir data --mode 1 --rule 3 01.01.2024 '' 31.12.2025"
    "calc --dir data --mode 0 --rule 1 --iso 2024-12-28 10 ''"
    "calc --dir data --periods --mode 1 1/02/03 '' 0/11/30"
    "calc --dir data --mode 2 --rule 3 '' 500000 01.01.2024"
    "calc --dir data --mode 1 --rule 3 01.01.2030 '' 02.02.2030"
    "month --dir data 2024 5"
    "batch --dir data --rule 3 batch.txt"
    "batch --dir data --no-holidays -o - batch.txt"
    "batch --dir data -o out-batch.txt Отпуск.txt"
    "batch --dir data - < Отпуск.txt"
    "protocol protocol.txt"
    "protocol --calendar -o out-protocol.txt protocol.txt"
    "holidays show --dir data 2025"
    "holidays fill --dir fresh 2027"
    "holidays fill --dir fresh --keep 2024"
    "holidays import --dir fresh open-data-2024-2026.csv"
    "holidays import --dir fresh calendar-2025.xml"
    "norm --dir data 2024"
    "norm --dir data --week 36 --week 24 --iso 01.12.2023 31.01.2025"
    "norm --dir fresh 2026"
    "term --dir data 31.01.2024 0/1/0"
    "term --dir data --move back --iso 2024-05-01 0/0/14"
    "sheet calc --dir data calc.xlsx"
    "sheet service --dir data --calendar service.xlsx"
    "sheet calc --dir data calc.xlsx"
    "calc --dir data --mode 9 1 2 3"
    "batch --dir data missing.txt"
)

run() {   # side program command
    local side="$1" program="$2" command="$3"
    (cd "$work/$side" && eval "$program $command" >stdout 2>stderr; echo "exit $?" >status) || true
    [ -z "${KV_KEEP:-}" ] || { mkdir -p "$work/$side/runs"; for s in stdout stderr status; do cp "$work/$side/$s" "$work/$side/runs/$i.$s"; done; }
}

failures=0
for i in "${!commands[@]}"; do
    command="${commands[$i]}"
    run linux "'$linux_cli'" "$command"
    run windows "'$emulator' '$windows_cli'" "$command"
    for stream in stdout stderr status; do
        # Lines that name the work folder are set aside.
        if ! cmp -s <(grep -av 'kv-same-windows' "$work/linux/$stream" || true) \
                    <(grep -av 'kv-same-windows' "$work/windows/$stream" || true); then
            echo "differs ($stream): kronvel-cli $command" >&2
            diff <(grep -av 'kv-same-windows' "$work/linux/$stream" || true) \
                 <(grep -av 'kv-same-windows' "$work/windows/$stream" || true) | head -20 >&2 || true
            failures=$((failures + 1))
        fi
    done
done
# The files the commands wrote: results, year files and settings.
for f in out-batch.txt out-protocol.txt data/Kronvel.ini fresh/YE2024.ckv fresh/YE2025.ckv \
         fresh/YE2026.ckv fresh/YE2027.ckv; do
    if ! cmp -s "$work/linux/$f" "$work/windows/$f"; then
        echo "differs: $f" >&2
        failures=$((failures + 1))
    fi
done
for book in calc.xlsx service.xlsx; do
    for part in xl/worksheets/sheet1.xml xl/sharedStrings.xml xl/workbook.xml; do
        if ! cmp -s <(unzip -p "$work/linux/$book" "$part") <(unzip -p "$work/windows/$book" "$part")
        then
            echo "differs: $book $part" >&2
            failures=$((failures + 1))
        fi
    done
done
echo "${#commands[@]} commands on both builds, $failures differences"
[ "$failures" -eq 0 ]
