#!/usr/bin/env bash
# The programs as a clerk's machine gets them: installed from this build tree into a temporary
# root as the Debian package lays them out (cmake --install, stripped, under /usr), and run from
# there with a fresh HOME and no data folder given. The data must land in
# $HOME/.local/share/kronvel and nowhere else; the window must load the .xlsx module from the
# installed lib folder. (The package itself is built by tests/install/deb_test.sh.)
# Usage: install_test.sh BUILD_TREE SOURCE_TREE.
set -euo pipefail
build="$(cd "$1" && pwd)"
source="$(cd "$2" && pwd)"

work="$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/kv_install_XXXXXX")")"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# ---- the installed tree and what it holds
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install"; }
(cd "$root" && find . ! -type d | sort) >"$work/contents"
app_id="$(sed -n 's/^KRONVEL_APP_ID:STRING=//p' "$build/CMakeCache.txt")"
expected=(./usr/bin/kronvel-cli ./usr/share/man/man1/kronvel-cli.1.gz
          ./usr/share/man/ru/man1/kronvel-cli.1.gz
          ./usr/share/bash-completion/completions/kronvel-cli)
window=0
if [ -x "$build/kronvel" ]; then
    window=1
    expected+=(./usr/bin/kronvel ./usr/lib/kronvel/libkronvel_xlsx.so
               "./usr/share/applications/$app_id.desktop"
               "./usr/share/metainfo/$app_id.metainfo.xml"
               ./usr/share/icons/hicolor/scalable/apps/kronvel.svg
               ./usr/share/icons/hicolor/48x48/apps/kronvel.png
               ./usr/share/man/man1/kronvel.1.gz ./usr/share/man/ru/man1/kronvel.1.gz)
fi
for path in "${expected[@]}"; do
    grep -qx -- "$path" "$work/contents" || fail "$path is not in the package"
done

# ---- the installed programs, with nothing but a fresh HOME
# The desktop's own checks of the menu entry and the metadata, where they are installed.
if [ "$window" = 1 ] && command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/$app_id.desktop" ||
        fail "desktop-file-validate"
fi
if [ "$window" = 1 ] && command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" \
        >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log"; fail "appstreamcli validate"; }
fi
unset KRONVEL_DATA_DIR XDG_DATA_HOME
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$work/cwd"
cd "$work/cwd"
data="$HOME/.local/share/kronvel"
snapshot() { (cd "$root" && find . -printf '%p %s %T@\n' | sort); }
before="$(snapshot)"
cli="$root/usr/bin/kronvel-cli"

"$cli" --version | grep -qx "Папка данных: $data/ (папка пользователя)" || fail "--version: $("$cli" --version)"
[ ! -e "$data" ] || fail "--version made the data folder"

# A script's first command on the fresh account: the per-user folder is made and filled with the
# production calendar, as the window's first start fills it, so the count is the official one;
# standard error says so once.
count=(calc --mode 1 --rule 3 01.01.2025 "" 31.12.2025)
out="$("$cli" "${count[@]}" 2>"$work/first.err")" || fail "the first calc: $(cat "$work/first.err")"
grep -qx "Result=247" <<<"$out" || fail "the first count printed: $out"
[ "$(wc -l <"$work/first.err")" = 1 ] &&
    grep -q "^kronvel-cli: Создана папка данных $data/; созданы праздники за 2000-" "$work/first.err" ||
    fail "the first use said: $(cat "$work/first.err")"
for year in 2000 2025 2027; do
    [ -f "$data/YE$year.ckv" ] || fail "no year file $year after the first use"
done
out="$("$cli" "${count[@]}" 2>"$work/second.err")" || fail "the second calc"
grep -qx "Result=247" <<<"$out" && [ ! -s "$work/second.err" ] ||
    fail "the second count printed: $out / $(cat "$work/second.err")"
out="$("$cli" calc --rule 0 --no-holidays 01.01.2024 10 "")" || fail "calc"
grep -qx "Date2=10.01.2024" <<<"$out" || fail "calc printed: $out"

cp "$source/tests/data/xlsx/calc_example.xlsx" "$work/book.xlsx"
"$cli" sheet calc "$work/book.xlsx" || fail "sheet"
grep -q "MaxLinesForCalc=" "$data/Kronvel.ini" || fail "sheet did not keep its ranges in $data"
if "$cli" --help | grep -q "holidays fill"; then
    "$cli" holidays fill 2025 >/dev/null || fail "holidays fill"
    [ -f "$data/YE2025.ckv" ] || fail "holidays fill did not write $data/YE2025.ckv"
fi

# ---- the manual pages, English and Russian, as man shows them: every item of kronvel-cli's
# commands on a line of its own, nothing lost under a locale without Cyrillic letters.
if command -v man >/dev/null; then
    page() { LANG="$1" MANWIDTH=80 man -l "$root/usr/share/man/$2" 2>"$work/man.err"; }
    out="$(page C.UTF-8 man1/kronvel-cli.1.gz)"
    for item in calc month batch protocol sheet "holidays show" "holidays fill" "holidays import" norm; do
        grep -q "^       $item\( \|$\)" <<<"$out" || fail "kronvel-cli(1) has no item for $item"
    done
    out="$(page C.UTF-8 ru/man1/kronvel-cli.1.gz)"
    grep -qx "НАЗВАНИЕ" <<<"$out" && grep -q "расчеты Kronvel из командной строки" <<<"$out" ||
        fail "the Russian kronvel-cli(1): $(head -n 5 <<<"$out")"
    grep -q "^       holidays import$" <<<"$out" || fail "the Russian kronvel-cli(1) lacks holidays import"
    if [ "$window" = 1 ]; then
        grep -q "button for the norm of working time" <<<"$(page C man1/kronvel.1.gz)" ||
            fail "kronvel(1) under the C locale loses the button's name"
        grep -q "калькулятор дат и периодов для отдела кадров" <<<"$(page C.UTF-8 ru/man1/kronvel.1.gz)" ||
            fail "the Russian kronvel(1)"
    fi
else
    echo "note: man is not installed; the manual pages are not shown"
fi

# ---- bash completion: the commands, each command's options as its --help names them, the
# values of --rule, --mode and --move, and file names where a file is read.
completion="$root/usr/share/bash-completion/completions/kronvel-cli"
if [ -f /usr/share/bash-completion/bash_completion ]; then
    mkdir -p "$work/files" && touch "$work/files/in.txt" "$work/files/book.xlsx"
    complete_line() {  # the words of a line whose last word is being typed -> the candidates
        (cd "$work/files" && bash -c '
            source /usr/share/bash-completion/bash_completion
            source "$0"
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
            _kronvel_cli kronvel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
            printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' "$completion" "$@")
    }
    check_completion() {  # expected candidates, then the words
        local want="$1"; shift
        local got; got="$(complete_line "$@")"
        [ "$got" = "$want" ] || fail "completion of '$*': '$got', not '$want'"
    }
    check_completion "-1 0 1 2 3 " kronvel-cli calc --rule ""
    check_completion "0 1 2 " kronvel-cli calc 01.01.2025 --mode ""
    check_completion "show " kronvel-cli holidays sh
    check_completion "in.txt " kronvel-cli batch --rule 0 i
    check_completion "book.xlsx " kronvel-cli sheet calc ""
    check_completion "calc service " kronvel-cli sheet ""
    commands="$(complete_line kronvel-cli "")"
    for command in $("$cli" --help | sed -n 's/^  kronvel-cli \([a-z]\+\) .*/\1/p' | sort -u); do
        grep -qw "$command" <<<"$commands" || fail "completion does not offer $command"
        case $command in sheet) words=(sheet calc) ;; holidays) words=(holidays fill) ;; *) words=("$command") ;; esac
        offered="$(complete_line kronvel-cli "${words[@]}" -)"
        # the options its usage lines name (they end at the first empty line)
        for option in $("$cli" "$command" --help | sed '/^$/q' | grep -o -- '[ [|]-\{1,2\}[a-z][a-z-]*' |
                        tr -d ' [|' | sort -u); do
            grep -qw -- "$option" <<<"$offered" || fail "completion of $command lacks $option"
        done
    done
    if grep -qw term <<<"$commands"; then check_completion "back next none " kronvel-cli term --move ""; fi
else
    echo "note: bash-completion is not installed; the completion file is not tried"
fi

if [ "$window" = 1 ]; then
    rm -f "$data/Kronvel.ini"
    cp "$source/tests/data/xlsx/calc_example.xlsx" "$work/window.xlsx"
    out="$(QT_QPA_PLATFORM=offscreen KRONVEL_SELF_TEST="$work/window.xlsx" \
           timeout 120 "$root/usr/bin/kronvel" 2>"$work/window.err")" ||
        { cat "$work/window.err"; fail "the window did not open the workbook and close"; }
    module="$(sed -n 's/^module=//p' <<<"$out")"
    [ -n "$module" ] && [ "$(realpath "$module")" = "$root/usr/lib/kronvel/libkronvel_xlsx.so" ] ||
        fail "the window loaded the module from '$module'"
    grep -q "^\[Version\]" "$data/Kronvel.ini" || fail "the window wrote no settings on closing"
    grep -q "^FileName=$work/window.xlsx" "$data/Kronvel.ini" || fail "no FileName in the settings"
fi

# Nothing anywhere else: not in the unpacked tree, not in the current folder, not elsewhere in HOME.
[ "$(snapshot)" = "$before" ] || fail "the unpacked tree changed"
[ -z "$(ls -A "$work/cwd")" ] || fail "files in the current folder: $(ls -A "$work/cwd")"
stray="$(cd "$HOME" && find . -type f ! -path "./.local/share/kronvel/*")"
[ -z "$stray" ] || fail "files outside the data folder: $stray"
echo "The unpacked package works from $root"
