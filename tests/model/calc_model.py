"""An independent reference model of `kronvel-cli calc` and `kronvel-cli month`.

Written from the description of the calculator alone, without looking at the C++ sources.
Texts are handled as code page 1251 bytes, as the program handles them.

Entry points:
    run_calc(args: list[str], folder) -> (stdout: str, stderr_message: str | None, status: int)
    run_month(args: list[str], folder) -> (stdout, stderr_message, status)
For a usage error the model returns status 2 and stderr None (the exact wording is not modelled).
"""

import datetime
import os
import re

FIRST_YEAR = 1583
LAST_YEAR = 9999  # the last year that holiday counts may reach
MAX_YEAR16 = 65535

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1


def wrap32(v):
    v &= 0xFFFFFFFF
    return v - 2**32 if v >= 2**31 else v


def tdiv(a, b):
    """Division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


# ---------------------------------------------------------------- calendar rules


def year_is_leap(y):
    return (y % 4 == 0 and y % 100 != 0) or y % 400 == 0


MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]


def month_length(y, m):
    if m < 1 or m > 12:
        return -1
    if m == 2 and year_is_leap(y):
        return 29
    return MONTH_DAYS[m - 1]


def year_length(y):
    return 366 if year_is_leap(y) else 365


def check_date(y, m, d):
    if m < 1 or m > 12:
        return 102
    if d < 1 or d > month_length(y, m):
        return 101
    return 0


def day_number(y, m, d):
    """Serial day number: proleptic Gregorian ordinal (01.01.0001 = 1) plus 365."""
    yb = y - 1
    before_year = 365 * yb + yb // 4 - yb // 100 + yb // 400
    before_month = sum(month_length(y, k) for k in range(1, m))
    return before_year + before_month + d + 365


def from_day_number(n):
    """Inverse of day_number for a valid result."""
    o = n - 365
    y = max(1, int(o / 365.2425))
    # adjust year
    def start(yy):
        yb = yy - 1
        return 365 * yb + yb // 4 - yb // 100 + yb // 400 + 1

    while start(y) > o:
        y -= 1
    while start(y + 1) <= o:
        y += 1
    rem = o - start(y) + 1
    m = 1
    while rem > month_length(y, m):
        rem -= month_length(y, m)
        m += 1
    return y, m, rem


def weekday_number(d, m, y):
    """1 Monday .. 7 Sunday; -2 before 1583."""
    if y < FIRST_YEAR:
        return -2
    code = day_number(y, m, d) % 7  # 0 Saturday, 1 Sunday, 2 Monday ...
    return {0: 6, 1: 7}.get(code, code - 1)


def add_days(y, m, d, n):
    """Date n >= 0 days later, or None."""
    if y < FIRST_YEAR or check_date(y, m, d) != 0:
        return None
    r = from_day_number(day_number(y, m, d) + n)
    if r[0] > MAX_YEAR16:
        return None
    return r


def subtract_days(y, m, d, n):
    if y < FIRST_YEAR or check_date(y, m, d) != 0:
        return None
    num = day_number(y, m, d) - n
    if num < day_number(FIRST_YEAR, 1, 1):
        return None
    return from_day_number(num)


def days_between(d1, d2):
    if d1[0] < FIRST_YEAR or d2[0] < FIRST_YEAR:
        return None
    if check_date(*d1) != 0 or check_date(*d2) != 0:
        return None
    return day_number(*d2) - day_number(*d1)


# ---------------------------------------------------------------- text

BLANK = b" "


def trim(b):
    return b.strip(BLANK)


NUMBER_RE = re.compile(rb"[+-]?[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)?")
WHOLE_RE = re.compile(rb"[+-]?[0-9]+")


def is_number_text(b):
    return NUMBER_RE.fullmatch(trim(b)) is not None


def whole_value(b):
    """The whole number a field text holds (blanks around allowed), or None."""
    t = trim(b)
    if WHOLE_RE.fullmatch(t) is None:
        return None
    v = int(t)
    if v < INT32_MIN or v > INT32_MAX:
        return None
    return v


def count_value(b):
    """The value of the day count: its whole number, else 0."""
    v = whole_value(b)
    return 0 if v is None else v


def read_date_field(b):
    """Leading blanks skipped, optional sign, digits; anything else unreadable."""
    t = b.lstrip(BLANK)
    if re.fullmatch(rb"[+-]?[0-9]+", t) is None:
        return None
    return int(t)


def two_digit_year(v):
    # 20yy unless that lies more than ten years after this year, then 19yy
    this_year = datetime.date.today().year
    return 1900 + v if 2000 + v > this_year + 10 else 2000 + v


def text_to_date(b):
    t = trim(b)
    if len(t) not in (8, 10):
        return None
    yv = read_date_field(t[6:])
    if yv is None:
        return None
    y = two_digit_year(yv) if len(t) == 8 else yv
    if y < 0:
        return None  # a negative year is no date (it would wrap in the 16-bit year)
    mo = read_date_field(t[3:5])
    if mo is None or mo < 1 or mo > 12:
        return None
    d = read_date_field(t[0:2])
    if d is None:
        return None
    if d < 1 or d > month_length(y, mo):
        return None
    return (y, mo, d)


def date_to_text(y, m, d):
    if check_date(y, m, d) != 0:
        return None
    return b"%02d.%02d.%d" % (d, m, y)


def days_to_ymd(a):
    years = tdiv(a, 365)
    r = a - 365 * years
    months = tdiv(r, 30)
    days = r - 30 * months
    if months == 12:
        years += 1
        months = 0
    return years, months, days


def ymd_to_days(p):
    return wrap32(365 * p[0] + 30 * p[1] + p[2])


def zero2(v):
    s = b"%d" % v
    return s.rjust(2, b"0")


def ymd_to_text(p):
    return b"%d/%s/%s" % (p[0], zero2(p[1]), zero2(p[2]))


PERIOD_SEPS = set(b" ,./:;\\") | {222, 254}


def period_field_value(f):
    # a clean integer too large for 32 bits is not clean: its digits stop at the largest value
    m = re.fullmatch(rb"[+-]?[0-9]+", f)
    if m and INT32_MIN <= int(f) <= INT32_MAX:
        return int(f)
    g = re.match(rb"[+-]?([0-9]+)", f)
    if g:
        return min(int(g.group(1)), INT32_MAX)
    return 0


def text_to_ymd(b):
    t = trim(b)
    while t and t[0] in PERIOD_SEPS:
        t = t[1:]
    while t and t[-1] in PERIOD_SEPS:
        t = t[:-1]
    t = trim(t)
    fields = []
    cur = bytearray()
    for c in t:
        if c in PERIOD_SEPS:
            if cur:
                fields.append(bytes(cur))
                cur = bytearray()
        else:
            cur.append(c)
    if cur:
        fields.append(bytes(cur))
    fields = [trim(f) for f in fields]
    vals = []
    for i in range(3):
        vals.append(period_field_value(fields[i]) if i < len(fields) else 0)
    return tuple(vals)


def ymd_display(count_text):
    y = m = d = 0
    if is_number_text(count_text):
        y, m, d = days_to_ymd(count_value(count_text))
    return (b"%d" % y).rjust(4, b" ") + b"/" + zero2(m) + b"/" + zero2(d)


# ---------------------------------------------------------------- holiday files


class YearFileUnreadable(Exception):
    pass


def split_lines(data):
    lines = re.split(rb"\r\n|\r|\n", data)
    if lines and lines[-1] == b"" and (data.endswith(b"\n") or data.endswith(b"\r")):
        lines.pop()
    if data == b"":
        return []
    return lines


def whole_number(t):
    if WHOLE_RE.fullmatch(t) is None:
        return None
    return int(t)


def month_holidays(lines, year, month):
    ml = month_length(year, month)
    for line in lines:
        t = trim(line)
        if not t:
            continue
        p = t.find(b":>")
        if p < 0:
            continue
        mv = whole_number(trim(t[:p]))
        if mv is None or mv != month:
            continue
        rest = t[p + 2:]
        days = set()
        fields = [f for f in re.split(rb"[ ,;]+", rest) if f]
        # the field reader takes fields 1 to 255 only
        for f in fields[:255]:
            v = whole_number(f)
            if v is not None and 1 <= v <= ml:
                days.add(v)
        return days
    return set()


def _marked_days(lines, year, month, letter, keep):
    """The days of a month's first line with the letter ("W" or "S") that keep(day) accepts,
    holidays of the month aside."""
    ml = month_length(year, month)
    hol = month_holidays(lines, year, month)
    for line in lines:
        t = trim(line)
        if not t or t[:1] not in (letter, letter.lower()):
            continue
        p = t.find(b":>")
        if p < 0:
            continue
        number = trim(t[1:p])
        if re.fullmatch(rb"[0-9]+", number) is None or int(number) != month:
            continue
        days = set()
        fields = [f for f in re.split(rb"[ ,;]+", t[p + 2:]) if f]
        for f in fields[:255]:
            v = whole_number(f)
            if v is not None and 1 <= v <= ml and v not in hol and keep(v):
                days.add(v)
        return days
    return set()


def month_working(lines, year, month):
    """Working marks of a month: its first "W" line, only Saturdays and Sundays that are no
    holidays of the month."""
    return _marked_days(lines, year, month, b"W",
                        lambda v: weekday_number(v, month, year) in (6, 7))


def month_shortened(lines, year, month):
    """Shortened marks of a month: its first "S" line, every day of the month except its
    holidays (on a day that is no working day the mark stays but counts for nothing)."""
    return _marked_days(lines, year, month, b"S", lambda v: True)


class Holidays:
    def __init__(self, folder):
        self.folder = folder
        self.cache = {}

    def lines(self, year):
        if year not in self.cache:
            path = os.path.join(self.folder, "YE%d.ckv" % year)
            if not os.path.lexists(path):
                self.cache[year] = []
            else:
                try:
                    with open(path, "rb") as f:
                        self.cache[year] = split_lines(f.read())
                except OSError:
                    self.cache[year] = None
        if self.cache[year] is None:
            raise YearFileUnreadable(year)
        return self.cache[year]

    def month(self, year, month):
        return month_holidays(self.lines(year), year, month)

    def working(self, year, month):
        return month_working(self.lines(year), year, month)

    def shortened(self, year, month):
        return month_shortened(self.lines(year), year, month)


SKIP_SAT, SKIP_SUN, SKIP_HOL = 2, 4, 8


def counts(flags, hol, y, m, d, wrk=frozenset()):
    """The one rule: with the switch a holiday never counts and a working mark always does;
    otherwise the weekday decides."""
    w = weekday_number(d, m, y)
    if w < 1:
        return False
    if flags & SKIP_HOL and d in hol:
        return False
    if flags & SKIP_HOL and d in wrk:
        return True
    if w == 6 and flags & SKIP_SAT:
        return False
    if w == 7 and flags & SKIP_SUN:
        return False
    return True


class CountFailed(Exception):
    pass


def next_month(y, m):
    return (y, m + 1) if m < 12 else (y + 1, 1)


def prev_month(y, m):
    return (y, m - 1) if m > 1 else (y - 1, 12)


def add_days_skipping(H, flags, y, m, d, n):
    if n < 0:
        return None
    if n == 0:
        return (y, m, d)
    if y < 1 or y > LAST_YEAR:
        return None
    counted = 0
    cy, cm, first = y, m, d
    while True:
        if cy > LAST_YEAR:
            return None
        ml = month_length(cy, cm)
        if cy >= FIRST_YEAR:
            # year files are read only when holidays matter to the count
            hol = H.month(cy, cm) if flags & SKIP_HOL else set()
            wrk = H.working(cy, cm) if flags & SKIP_HOL else set()
            for dd in range(first, ml + 1):
                if counts(flags, hol, cy, cm, dd, wrk):
                    counted += 1
                    if counted == n:
                        return (cy, cm, dd)
        cy, cm = next_month(cy, cm)
        first = 1


def subtract_days_skipping(H, flags, y, m, d, n):
    if n < 0:
        return None
    if n == 0:
        return (y, m, d)
    if y < 1 or y > LAST_YEAR:
        return None
    counted = 0
    cy, cm, last = y, m, d
    while True:
        if cy < FIRST_YEAR:
            return None
        hol = H.month(cy, cm) if flags & SKIP_HOL else set()
        wrk = H.working(cy, cm) if flags & SKIP_HOL else set()
        for dd in range(last, 0, -1):
            if counts(flags, hol, cy, cm, dd, wrk):
                counted += 1
                if counted == n:
                    return (cy, cm, dd)
        cy, cm = prev_month(cy, cm)
        if cy >= 1:
            last = month_length(cy, cm)


def count_days(H, y, m, frm, to, need_hol=True):
    c = [0] * 9
    hol = H.month(y, m)
    wrk = H.working(y, m)
    sho = H.shortened(y, m)
    if y < FIRST_YEAR:
        return c
    ml = month_length(y, m)
    frm = max(frm, 1)
    to = min(to, ml)
    for dd in range(frm, to + 1):
        w = weekday_number(dd, m, y)
        h = dd in hol
        if 1 <= w <= 5:
            c[0] += 1
            if h:
                c[4] += 1
                c[3] += 1
        elif w == 6:
            c[1] += 1
            if h:
                c[5] += 1
                c[3] += 1
        elif w == 7:
            c[2] += 1
            if h:
                c[6] += 1
                c[3] += 1
        if w in (6, 7) and dd in wrk and not h:
            c[7] += 1
        # a shortened working day: Monday to Friday, or a working Saturday or Sunday
        if dd in sho and not h and (1 <= w <= 5 or dd in wrk):
            c[8] += 1
    return c


def count_counted_days(H, flags, d1, d2):
    """The days from d1 to d2 that stepping counts: the N that steps from d1 to d2."""
    if d1[0] < 1 or d1[0] > LAST_YEAR or d2[0] > LAST_YEAR:
        return None
    n = 0
    cy, cm = d1[0], d1[1]
    if cy < FIRST_YEAR:
        if d2[0] < FIRST_YEAR:
            return 0
        cy, cm = FIRST_YEAR, 1
    while cy * 100 + cm <= d2[0] * 100 + d2[1]:
        ml = month_length(cy, cm)
        frm = max(d1[2] if (cy, cm) == (d1[0], d1[1]) else 1, 1)
        to = min(d2[2] if (cy, cm) == (d2[0], d2[1]) else ml, ml)
        if to < frm:
            frm = to
        hol = H.month(cy, cm) if flags & SKIP_HOL else set()
        wrk = H.working(cy, cm) if flags & SKIP_HOL else set()
        n += sum(1 for dd in range(frm, to + 1) if counts(flags, hol, cy, cm, dd, wrk))
        cy, cm = next_month(cy, cm)
    return n


def count_days_in_range(H, d1, d2):
    if d1[0] < 1 or d1[0] > LAST_YEAR:
        return None
    if d2[0] > LAST_YEAR:  # a range past 31.12.9999 cannot be counted
        return None
    tot = [0] * 9
    cy, cm = d1[0], d1[1]
    if cy < FIRST_YEAR:  # nothing counts before 1583
        if d2[0] < FIRST_YEAR:
            return tot
        cy, cm = FIRST_YEAR, 1
    while True:
        frm = d1[2] if (cy, cm) == (d1[0], d1[1]) else 1
        frm = max(frm, 1)
        to = d2[2] if (cy, cm) == (d2[0], d2[1]) else month_length(cy, cm)
        to = min(to, month_length(cy, cm))
        if to < frm:
            frm = to
        c = count_days(H, cy, cm, frm, to)
        tot = [a + b for a, b in zip(tot, c)]
        cy, cm = next_month(cy, cm)
        if cy * 100 + cm > d2[0] * 100 + d2[1]:
            break
    return tot


# ---------------------------------------------------------------- calculator

M1 = "Бестолочь. \"Дата1\"={} НЕ корректна !"
M2 = "Бестолочь. \"Дата2\"={} НЕ корректна !"
M3 = "Бестолочь. \"Дата2\" меньше, чем \"Дата1\"  !!!"


RANGE = "Результат лежит за пределами 1583-9999 годов: \"Кол-во Дней\"={} слишком велико !"
EARLY = "Результат лежит за пределами 1583-9999 годов: \"Дата{}\"={} раньше 1583 года !"


def S(n):
    return "Странная ошибка-%d (видимо программист попался бестолковый)" % n


def dec(b):
    return b.decode("cp1251", errors="replace")


class Fields:
    def __init__(self, d1, cnt, d2):
        self.date1, self.count, self.date2 = d1, cnt, d2
        self.result = b""


def too_large(b):
    """A whole number of days (optional plus sign) that no 32-bit count holds."""
    t = trim(b)
    return re.fullmatch(rb"\+?[0-9]+", t) is not None and int(t) > INT32_MAX


def clean_count(F):
    if not is_number_text(F.count):
        F.count = b"0"
    t = trim(F.count)
    if count_value(t) < 0 or (len(t) > 1 and t[:1] == b"-" and too_large(t[1:])):
        F.count = b"0"


def out_of_years(F):
    return RANGE.format(dec(F.count))


def steps(F):
    return max(count_value(F.count) - 1, 0)


def key(d):
    return d[0] * 10000 + d[1] * 100 + d[2]


def calc_all_days(F, mode):
    F.result = b"?"
    if mode == 0:
        F.date2 = b"?"
        clean_count(F)
        d1 = text_to_date(F.date1)
        if d1 is None:
            return M1.format(dec(F.date1))
        if too_large(F.count):
            return out_of_years(F)
        if d1[0] < FIRST_YEAR:
            return S(1)
        r = add_days(*d1, steps(F))
        if r is None or r[0] > 9999:
            return out_of_years(F)
        t = date_to_text(*r)
        if t is None:
            return S(2)
        F.date2 = F.result = t
    elif mode == 1:
        F.count = b"0"
        d1 = text_to_date(F.date1)
        if d1 is None:
            return M1.format(dec(F.date1))
        d2 = text_to_date(F.date2)
        if d2 is None:
            return M2.format(dec(F.date2))
        if key(d2) < key(d1):
            return M3
        dd = days_between(d1, d2)
        if dd is None:
            return S(3)
        F.result = F.count = b"%d" % (dd + 1)
    elif mode == 2:
        F.date1 = b"?"
        clean_count(F)
        d2 = text_to_date(F.date2)
        if d2 is None:
            return M2.format(dec(F.date2))
        if too_large(F.count):
            return out_of_years(F)
        if d2[0] < FIRST_YEAR:
            return S(4)
        r = subtract_days(*d2, steps(F))
        if r is None:
            return out_of_years(F)
        t = date_to_text(*r)
        if t is None:
            return S(5)
        F.date1 = F.result = t
    return None


def calc_counted_days(F, mode, rule, holidays, H):
    F.result = b"?"
    flags = {0: 0, 1: SKIP_SUN, 2: SKIP_SAT, 3: SKIP_SAT | SKIP_SUN}[rule]
    if holidays:
        flags |= SKIP_HOL
    try:
        if mode == 0:
            F.date2 = b"?"
            clean_count(F)
            d1 = text_to_date(F.date1)
            if d1 is None:
                return M1.format(dec(F.date1))
            if too_large(F.count):
                return out_of_years(F)
            if d1[0] < FIRST_YEAR:  # no weekday before 1583: nothing there can be counted
                return EARLY.format(1, dec(F.date1))
            in_years = d1[0] <= 9999
            last = day_number(9999, 12, 31)
            if in_years and steps(F) > last - day_number(*d1):
                return out_of_years(F)
            r = add_days_skipping(H, flags, *d1, count_value(F.count))
            if r is None:
                # not a year file that failed (that raises): the count ran past the last year
                return out_of_years(F) if in_years else S(1)
            t = date_to_text(*r)
            if t is None:
                return S(2)
            F.date2 = F.result = t
        elif mode == 1:
            F.count = b"0"
            d1 = text_to_date(F.date1)
            if d1 is None:
                return M1.format(dec(F.date1))
            d2 = text_to_date(F.date2)
            if d2 is None:
                return M2.format(dec(F.date2))
            if key(d2) < key(d1):
                return M3
            if d1[0] < FIRST_YEAR:
                return EARLY.format(1, dec(F.date1))
            n = count_counted_days(H, flags, d1, d2)
            if n is None:
                return S(3)
            F.result = F.count = b"%d" % n
        elif mode == 2:
            F.date1 = b"?"
            clean_count(F)
            d2 = text_to_date(F.date2)
            if d2 is None:
                return M2.format(dec(F.date2))
            if too_large(F.count):
                return out_of_years(F)
            if d2[0] < FIRST_YEAR:
                return EARLY.format(2, dec(F.date2))
            in_years = d2[0] <= 9999
            if in_years and steps(F) > day_number(*d2) - day_number(FIRST_YEAR, 1, 1):
                return out_of_years(F)
            r = subtract_days_skipping(H, flags, *d2, count_value(F.count))
            if r is None:
                return out_of_years(F) if in_years else S(1)
            t = date_to_text(*r)
            if t is None:
                return S(2)
            F.date1 = F.result = t
    except YearFileUnreadable as e:
        # the count fails with its usual message, and one more line names the file
        return ("UNREADABLE", S(3) if mode == 1 else S(1))
    return None


def calc_periods(F, mode):
    n = count_value(F.count) if is_number_text(F.count) else 0
    p1 = ymd_to_days(text_to_ymd(F.date1))
    p2 = ymd_to_days(text_to_ymd(F.date2))
    if mode <= 0:
        p2 = wrap32(p1 + n)
    elif mode == 1:
        n = wrap32(p2 - p1)
    else:
        p1 = wrap32(p2 - n)
    F.count = b"%d" % n
    F.date1 = ymd_to_text(days_to_ymd(p1))
    F.date2 = ymd_to_text(days_to_ymd(p2))
    F.result = {0: F.date2, 1: F.count, 2: F.date1}[max(0, min(2, mode))]


# ---------------------------------------------------------------- command line


def to_bytes(s):
    return s.encode("cp1251")


def parse_options(args, options_with_value, flags):
    """Returns (options dict, positionals) or None for bad usage."""
    opts = {}
    pos = []
    i = 0
    while i < len(args):
        a = args[i]
        if a == "--":
            pos.extend(args[i + 1:])
            break
        if a in options_with_value:
            if i + 1 >= len(args):
                return None
            opts[a] = args[i + 1]
            i += 2
            continue
        if a in flags:
            opts[a] = True
            i += 1
            continue
        pos.append(a)
        i += 1
    return opts, pos


def run_calc(args, folder):
    p = parse_options(args, {"--dir", "--mode", "--rule"},
                      {"--holidays", "--no-holidays", "--periods"})
    if p is None:
        return "", None, 2
    opts, pos = p
    if len(pos) != 3:
        return "", None, 2
    mode = 0
    if "--mode" in opts:
        if opts["--mode"] not in ("0", "1", "2"):
            return "", None, 2
        mode = int(opts["--mode"])
    rule = 1
    if "--rule" in opts:
        if opts["--rule"] not in ("-1", "0", "1", "2", "3"):
            return "", None, 2
        rule = int(opts["--rule"])
    holidays = True
    # the last of --holidays / --no-holidays wins
    for a in args:
        if a == "--":
            break
        if a == "--holidays":
            holidays = True
        elif a == "--no-holidays":
            holidays = False
    folder = opts.get("--dir", folder)
    F = Fields(*(to_bytes(x) for x in pos))
    msg = None
    H = Holidays(folder)
    if "--periods" in opts:
        calc_periods(F, mode)
    elif rule == -1:
        pass
    elif rule == 0 and not holidays:
        msg = calc_all_days(F, mode)
    else:
        msg = calc_counted_days(F, mode, rule, holidays, H)
    out = "".join(
        "%s=%s\n" % (k, dec(v))
        for k, v in (("Date1", F.date1), ("DayCount", F.count), ("Date2", F.date2),
                     ("Result", F.result), ("YMD", ymd_display(F.count))))
    return out, msg, (0 if msg is None else 1)


def run_month(args, folder):
    p = parse_options(args, {"--dir"}, set())
    if p is None:
        return "", None, 2
    opts, pos = p
    if len(pos) != 2:
        return "", None, 2
    folder = opts.get("--dir", folder)
    y = whole_number(to_bytes(pos[0]))
    m = whole_number(to_bytes(pos[1]))
    if y is None or not (1 <= y <= 9999) or m is None or not (1 <= m <= 12):
        return "", None, 2
    H = Holidays(folder)
    try:
        c = count_days(H, y, m, 1, month_length(y, m))
    except YearFileUnreadable:
        return "", None, 2
    names = ["WorkDays", "Saturdays", "Sundays", "Holidays", "HolidaysOnWorkDays",
             "HolidaysOnSaturdays", "HolidaysOnSundays", "WorkingWeekendDays", "ShortenedDays"]
    return "".join("%s=%d\n" % (n, v) for n, v in zip(names, c)), None, 0
