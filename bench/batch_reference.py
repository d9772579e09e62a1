#!/usr/bin/env python3
"""Reference for bench_batch: the same text-file batch job done with numpy's business-day
routines, as a baseline for kronvel-cli's speed.

usage: batch_reference.py DATA_DIR INPUT OUTPUT

Handles the lines that bench_batch generates: "N D1 0 D2" (count the days from D1 to D2) and
"N D1 K" (the K-th counted day from D1), under "without Saturdays and Sundays" with the holidays
of the year files in DATA_DIR left out (the benchmark's year files hold no working-day marks, so
numpy's weekmask and holidays say exactly which days count). Writes the result table in code page 1251 with CR LF,
laid out as kronvel-cli writes it, so that the two outputs can be compared byte for byte.
"""

import glob
import os
import sys

import numpy as np

HEADING = [
    "=" * 32,
    "Nп/п|  Дата1   |Дней|  Дата2   |",
    "----+----------+----+-----------",
]


def read_holidays(folder):
    days = []
    for path in glob.glob(os.path.join(folder, "YE*.ckv")):
        year = int(os.path.basename(path)[2:-4])
        with open(path, "rb") as f:
            for line in f.read().decode("cp1251").splitlines():
                month, sep, rest = line.partition(":>")
                if not sep or not month.strip().isdigit():
                    continue  # working-day lines ("W04:> 27") and anything unrecognised
                for d in rest.replace(",", " ").replace(";", " ").split():
                    days.append(f"{year:04d}-{int(month):02d}-{int(d):02d}")
    return np.array(sorted(days), dtype="datetime64[D]")


def iso(text):
    return text[6:10] + "-" + text[3:5] + "-" + text[0:2]


def main():
    folder, source, target = sys.argv[1:4]
    holidays = read_holidays(folder)

    with open(source, "rb") as f:
        fields = [line.split() for line in f.read().decode("cp1251").splitlines()]
    numbers = np.array([int(f[0]) for f in fields])
    date1 = np.array([iso(f[1]) for f in fields], dtype="datetime64[D]")
    counts = np.array([int(f[2]) for f in fields])
    has_date2 = np.array([len(f) > 3 for f in fields])
    date2 = np.array([iso(f[3]) if len(f) > 3 else iso(f[1]) for f in fields],
                     dtype="datetime64[D]")

    # Count between the dates, both included: the days that stepping counts, a holiday on a
    # Saturday or Sunday left out once.
    days = np.busday_count(date1, date2 + 1, holidays=holidays)
    # The K-th counted day from Date1, Date1 itself being the first that may count.
    found = np.busday_offset(date1, np.maximum(counts - 1, 0), roll="forward", holidays=holidays)
    counts = np.where(has_date2, days, counts)
    date2 = np.where(has_date2, date2, found)

    def text(dates):
        s = np.datetime_as_string(dates, unit="D")
        return [d[8:10] + "." + d[5:7] + "." + d[0:4] for d in s]

    out = list(HEADING)
    out += [f"{n:4d} {a} {c:4d} {b}"
            for n, a, c, b in zip(numbers.tolist(), text(date1), counts.tolist(), text(date2))]
    out.append("=" * 32)
    with open(target, "wb") as f:
        f.write(("\r\n".join(out) + "\r\n").encode("cp1251"))


if __name__ == "__main__":
    main()
