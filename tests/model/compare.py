#!/usr/bin/env python3
"""Compares `kronvel-cli calc` and `kronvel-cli month` with the reference model on random inputs.

    python3 tests/model/compare.py --cli build/model/kronvel-cli [--cases 3000] [--seed 1] [--jobs 2]

Every difference is printed with the command line that shows it; the exit status is 1 when any
difference was found. Not part of the CTest suite: a tool to run by hand.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import calc_model as M  # noqa: E402

# ---------------------------------------------------------------- random holiday folders


def rand_month_line(rng, month):
    kind = rng.random()
    days = sorted(rng.sample(range(1, 32), rng.randint(0, 6)))
    if kind < 0.5:
        body = "".join(" %d" % d for d in days)
        return "%02d:>%s" % (month, body)
    # lenient forms
    mtext = rng.choice(["%d" % month, "%02d" % month, " %d " % month, "00%d" % month,
                        "+%d" % month, "%d\t" % month, "0%d" % month])
    parts = []
    for d in days:
        parts.append(rng.choice(["%d" % d, "0%d" % d, "+%d" % d, " %d " % d]))
    junk = ["x", "40", "0", "-3", "4294967297", "1.5", "\t7", "7\t", "\x00", "99999999999",
            "%d" % (M.MONTH_DAYS[month - 1] + 1), "29", "30", "31"]
    for _ in range(rng.randint(0, 3)):
        parts.insert(rng.randint(0, len(parts)), rng.choice(junk))
    out = ""
    for p in parts:
        out += rng.choice([" ", ",", ";", " ,", ";;", "  ", ", ;"]) + p
    pre = rng.choice(["", " ", "  "])
    sep = rng.choice([":>", " :>", ":> ", ":>,"])
    return pre + mtext + sep + out + rng.choice(["", " ", "  ;"])


def rand_year_file(rng):
    lines = []
    months = list(range(1, 13))
    rng.shuffle(months)
    for m in months[: rng.randint(0, 12)]:
        lines.append(rand_month_line(rng, m))
        if rng.random() < 0.15:  # a later line for the same month: never used
            lines.append(rand_month_line(rng, m))
    # working-day lines, lenient and bad forms among them
    for m in months[: rng.randint(0, 6)]:
        days = sorted(rng.sample(range(1, 32), rng.randint(0, 8)))
        head = rng.choice(["W%02d" % m, "w%d" % m, "W %d" % m, " W%02d " % m])
        lines.insert(rng.randint(0, len(lines)),
                     head + ":>" + "".join(rng.choice([" ", ",", ";"]) + str(d) for d in days))
    # shortened-day lines, lenient and bad forms among them
    for m in months[: rng.randint(0, 6)]:
        days = sorted(rng.sample(range(1, 32), rng.randint(0, 8)))
        head = rng.choice(["S%02d" % m, "s%d" % m, "S %d" % m, " S%02d " % m])
        lines.insert(rng.randint(0, len(lines)),
                     head + ":>" + "".join(rng.choice([" ", ",", ";"]) + str(d) for d in days))
    for _ in range(rng.randint(0, 3)):
        lines.insert(rng.randint(0, len(lines)), rng.choice(
            ["S0:> 6", "S13:> 7", "S+4:> 6", "W0:> 6", "W13:> 6", "W:> 6", "Wx:> 6", "W 5 5:> 6", "W+4:> 6", "comment", "13:> 1", "", "   ", ":> 1 2", "xx:> 5", "05 :", "\x00\x01\xff",
             "0:> 1", "-1:> 3", ">: 5", "5:>>", "1 2:> 3"]))
    if rng.random() < 0.05:  # more than 255 fields on a line
        m = rng.randint(1, 12)
        lines.insert(0, "%02d:>" % m + " x" * 300 + " 1 2 3")
    ending = rng.choice(["\r\n", "\n", "\r", "mixed"])
    data = b""
    for i, ln in enumerate(lines):
        e = rng.choice(["\r\n", "\n", "\r"]) if ending == "mixed" else ending
        data += ln.encode("latin-1") + e.encode()
    if data and rng.random() < 0.3:
        data = data.rstrip(b"\r\n")  # a last line without ending
    return data


def make_folders(rng, root, count):
    folders = []
    for i in range(count):
        d = os.path.join(root, "dir%d" % i)
        os.makedirs(d)
        years = [y for y in range(2020, 2031) if rng.random() < 0.7]
        years += [y for y in (1583, 1584, 9999, 9998) if rng.random() < 0.5]
        for y in years:
            with open(os.path.join(d, "YE%d.ckv" % y), "wb") as f:
                f.write(rand_year_file(rng))
        if i % 4 == 3:  # a year file that exists but cannot be read
            y = rng.choice([2026, 2027, 2028])
            p = os.path.join(d, "YE%d.ckv" % y)
            if os.path.exists(p):
                os.remove(p)
            os.makedirs(p)
        folders.append(d)
    return folders


# ---------------------------------------------------------------- random field texts


def rand_year(rng):
    r = rng.random()
    if r < 0.55:
        return rng.randint(2019, 2031)
    if r < 0.7:
        return rng.choice([1582, 1583, 1584, 1600, 1700, 1900, 2000, 2100])
    if r < 0.8:
        return rng.choice([9998, 9999, 1, 999, 0, 1500, 2400])
    return rng.randint(1583, 2200)


def rand_date(rng):
    y = rand_year(rng)
    m = rng.randint(1, 12)
    ml = M.month_length(y, m)
    d = rng.randint(1, ml)
    r = rng.random()
    if r < 0.1:
        d = ml + 1  # one past the end of the month
    elif r < 0.15:
        m, d = 2, 29
    elif r < 0.18:
        d = 0
    elif r < 0.2:
        m = rng.choice([0, 13])
    sep1 = "."
    sep2 = "."
    if rng.random() < 0.15:
        sep1 = rng.choice(["/", "-", "x", " ", ",", "ю"])
        sep2 = rng.choice(["/", "-", ".", " "])
    short = rng.random() < 0.25
    if short:
        ytxt = "%02d" % (y % 100) if rng.random() < 0.7 else rng.choice(["15", "16", "00", "99"])
    else:
        ytxt = "%04d" % y if y < 10000 else str(y)
    dtxt = "%02d" % d
    mtxt = "%02d" % m
    r = rng.random()
    if r < 0.05:
        dtxt = rng.choice([" %d" % (d % 10), "+%d" % (d % 10), "-%d" % (d % 10), "%d " % (d % 10)])
    elif r < 0.1:
        mtxt = rng.choice([" %d" % (m % 10), "+%d" % (m % 10), "%d " % (m % 10)])
    elif r < 0.14:
        ytxt = rng.choice([" 999", "+999", "-999", "  99", "+99", "-1" if short else "-001",
                           "+5" if short else "+005", " 5" if short else "   5"])
    text = dtxt + sep1 + mtxt + sep2 + ytxt
    r = rng.random()
    if r < 0.1:
        text = rng.choice([" ", "  "]) + text + rng.choice(["", " "])
    elif r < 0.13:
        text = "%d.%02d.%04d" % (d, m, y)  # length 9
    elif r < 0.16:
        text = rng.choice(["", " ", "abc", "?", "01.01.2024 12:00", "1.1.2024", "01012024",
                           "\t01.01.2024", "01.01.2024\t", "31.12.9999", "01.01.0000",
                           "29.02.1900", "29.02.2000", "31.12.1582", "01.01.1583",
                           "05.03.16", "05.03.15", "00.00.0000", "01.01.00"])
    return text


def rand_count(rng):
    r = rng.random()
    if r < 0.5:
        return str(rng.randint(0, 400))
    if r < 0.65:
        return str(rng.randint(0, 3000))
    if r < 0.9:
        return rng.choice(["", "abc", "12.5", "-5", "+7", " 12 ", "1e3", "0", "1", "2", "-0",
                           "99999999999", "2147483647", "2147483648", "-2147483648", " ", "1.",
                           ".5", "1e", "1E+2", "+", "-", "007", "12a", "1,5", "\t5", "5\t",
                           "  -3  ", "3 000", "1.5e2", "-1e3", "2147483646", "4294967296"])
    return str(rng.randint(-100, 4000000))


def rand_period(rng):
    r = rng.random()
    if r < 0.4:
        return "%d/%02d/%02d" % (rng.randint(0, 60), rng.randint(0, 11), rng.randint(0, 29))
    if r < 0.7:
        seps = [" ", ",", ".", "/", ":", ";", "\\", "ю", "Ю", "//", " / "]
        fields = [str(rng.randint(-50, 400)) for _ in range(rng.randint(0, 4))]
        text = ""
        for f in fields:
            text += f + rng.choice(seps)
        if rng.random() < 0.5:
            text = text[:-1] if text else text
        if rng.random() < 0.3:
            text = rng.choice(seps) + text
        return text
    return rng.choice(["", " ", "abc", "1x/2/3", "-5x/3", "x5", "--5/1/1", "+3/+2/+1", "/5/3/2/",
                       "12ю3ю5", "99999999999/0/0", "5883516/0/0", "1/2/3/4", "0/0/0", "1 2 3",
                       "1.2.3", "-1/-1/-1", "5\t/3", "\x01/2", "7/13/40"])


def rand_calc_args(rng, folders):
    periods = rng.random() < 0.2
    units = []  # each option with its value, kept together
    mode = rng.choice(["0", "0", "1", "2", "2"])
    if rng.random() < 0.02:
        mode = rng.choice(["-1", "3", "x", ""])
    if rng.random() < 0.9:
        units.append(["--mode", mode])
    rule = rng.choice(["0", "0", "1", "2", "3", "3"])
    if rng.random() < 0.03:
        rule = rng.choice(["-1", "-1", "4", "x"])
    if rng.random() < 0.9:
        units.append(["--rule", rule])
    h = rng.random()
    if h < 0.4:
        units.append(["--holidays"])
    elif h < 0.8:
        units.append(["--no-holidays"])
    if rng.random() < 0.05:
        units.append([rng.choice(["--holidays", "--no-holidays"])])
    if periods:
        units.append(["--periods"])
    units.append(["--dir", rng.choice(folders)])
    rng.shuffle(units)
    opts = [x for u in units for x in u]
    if periods:
        pos = [rand_period(rng), rand_count(rng), rand_period(rng)]
    else:
        pos = [rand_date(rng), rand_count(rng), rand_date(rng)]
    r = rng.random()
    if r < 0.3:
        return opts + ["--"] + pos
    if r < 0.5:
        return pos + opts
    if r < 0.6:
        k = rng.randint(0, len(opts))
        while k < len(opts) and not opts[k].startswith("--"):
            k += 1
        return opts[:k] + pos[:1] + opts[k:] + pos[1:]
    return opts + pos


def rand_month_args(rng, folders):
    y = str(rng.choice([rng.randint(2019, 2031), rng.randint(2019, 2031), 1582, 1583, 9999,
                        rng.randint(1, 3000)]))
    m = str(rng.randint(1, 12))
    if rng.random() < 0.05:
        y = rng.choice(["0", "10000", "x", "", "-1", " 2024", "2024 "])
    if rng.random() < 0.05:
        m = rng.choice(["0", "13", "x", "", "-1", "01", " 3"])
    return ["--dir", rng.choice(folders), y, m]


# ---------------------------------------------------------------- running


def run_cli(cli, cmd, args):
    p = subprocess.run([cli, cmd] + args, capture_output=True, timeout=120)
    return p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace"), p.returncode


def model(cmd, args):
    if cmd == "calc":
        return M.run_calc(args, None)
    return M.run_month(args, None)


# The note on a year counted without holidays because it has no year file: the model leaves it
# out, as it says nothing about the result.
MISSING_YEAR_NOTE = "kronvel-cli: нет файла праздников за "


def check(cli, cmd, args):
    mout, mmsg, mst = model(cmd, args)
    out, err, st = run_cli(cli, cmd, args)
    err = "".join(line for line in err.splitlines(keepends=True)
                  if not line.startswith(MISSING_YEAR_NOTE))
    problems = []
    if st != mst:
        problems.append("status %d, model %d" % (st, mst))
    if mst == 2:
        if not err.strip():
            problems.append("no explanation on stderr")
    else:
        if out != mout:
            problems.append("stdout differs:\n  program: %r\n  model:   %r" % (out, mout))
        if isinstance(mmsg, tuple):  # unreadable year file: the message, then a line naming it
            lines = err.split("\n")
            if len(lines) != 3 or lines[0] != mmsg[1] or not lines[1].startswith("kronvel-cli: "):
                problems.append("unreadable year file: stderr %r, model %r" % (err, mmsg[1]))
        else:
            want = "" if mmsg is None else mmsg + "\n"
            if err != want:
                problems.append("stderr %r, model %r" % (err, want))
    return problems, (out, err, st)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--cases", type=int, default=3000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--keep", action="store_true", help="keep the random folders")
    ap.add_argument("--max-report", type=int, default=40)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    root = tempfile.mkdtemp(prefix="kvmodel")
    folders = make_folders(rng, root, 8)
    cases = []
    for _ in range(a.cases):
        if rng.random() < 0.85:
            cases.append(("calc", rand_calc_args(rng, folders)))
        else:
            cases.append(("month", rand_month_args(rng, folders)))
    failures = 0
    outcomes = {}
    with ThreadPoolExecutor(a.jobs) as ex:
        for (cmd, args), (probs, got) in zip(cases, ex.map(lambda c: check(a.cli, *c), cases)):
            first = got[1].split("\n")[0].split("=")[0][:24] if got[1] else "-"
            if got[2] == 2:
                first = "usage"
            outcomes[(cmd, got[2], first)] = outcomes.get((cmd, got[2], first), 0) + 1
            if probs:
                failures += 1
                if failures <= a.max_report:
                    print("DIFF: kronvel-cli %s %s" % (cmd, " ".join(repr(x) for x in args)))
                    for p in probs:
                        print("  " + p)
    for k in sorted(outcomes):
        print("  %-5s status %d  %-26s %5d" % (k[0], k[1], k[2], outcomes[k]))
    print("%d cases, %d differences (folders in %s)" % (len(cases), failures, root))
    if not a.keep:
        shutil.rmtree(root)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
