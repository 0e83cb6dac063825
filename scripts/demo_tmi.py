#!/usr/bin/env python3
"""Writes the SQL of the demo's daily telemetry tables to stdout.

One table "T%03d_%d_%04d_%02d_%02d" per equipment type, station and UTC day (today and the two
days before), a row every 10 s per device of demo/network.txt up to now, with a column for each
archived parameter of the device's type file (frame TM_KADR_1), named by the parameter's key.
Each device's day has a few gaps longer than the workstation's telemetry time-out. A parameter
with named values takes only those values, as the simulator's live frames do.

Usage: demo_tmi.py <demo folder> [--days N] [--step SECONDS]
"""
import argparse
import configparser
import datetime
import math
import pathlib
import re
import sys

LETTERS = "DFIJCS"  # the groups of a "Struct" value, in order
# Seconds of the day where each device has no data: start, length (both longer than 350 s).
GAPS = [(3 * 3600, 1200), (9 * 3600 + 1800, 600), (15 * 3600, 2400)]
MAX_NAMED_VALUES = 4096


def int_text(text):
    """A whole number as the workstation reads one from a type file ("$1F" and "0x1F" in hex), or None."""
    m = re.fullmatch(r"\s*([-+]?)(\$|0[xX])?([0-9A-Fa-f]+)", text)
    if not m or (not m.group(2) and not m.group(3).isdigit()):
        return None
    v = int(m.group(3), 16 if m.group(2) else 10)
    return -v if m.group(1) == "-" else v


def named_values(ini, key):
    """The values of the parameter's names ("[Names]" key = "|count[:prefix]|title", the values in
    "[Enum]" as prefix_i_Val), or None when it has none. An entry without a value stands for 0."""
    text = ini.get("Names", key, fallback=None)
    if text is None or not text.startswith("|") or "|" not in text[1:] or not ini.has_section("Enum"):
        return None
    head = text[1:].split("|", 1)[0]
    count, _, prefix = head.partition(":")
    count = int_text(count)
    if count is None or count < 1:
        return None
    enum = {k.lower(): v for k, v in ini.items("Enum")}
    prefix = (prefix or key).lower()
    values = []
    for i in range(1, min(count, MAX_NAMED_VALUES) + 1):
        v = int_text(enum.get(f"{prefix}_{i}_val", "0"))
        values.append(v if v is not None else 0)
    return values


def read_type(path):
    ini = configparser.ConfigParser(interpolation=None, strict=False, comment_prefixes=(";",))
    ini.optionxform = str
    ini.read_string(path.read_bytes().decode("cp1251"))
    counts = [int(x or 0) for x in ini.get("BASE", "Struct", fallback="").split(".")]
    keys = []
    for i in range(1, sum(counts) + 1):
        keys.append(ini.get("BASE", f"Param_{i}", fallback=""))
    letters = []
    for group, count in enumerate(counts[:6]):
        letters += [LETTERS[group]] * max(count, 0)
    precision = dict(ini.items("PRECISION")) if ini.has_section("PRECISION") else {}
    limits = dict(ini.items("MinMax")) if ini.has_section("MinMax") else {}
    columns = []
    if ini.has_section("TM_KADR_1"):
        total = sum(int(x or 0) for x in ini.get("TM_KADR_1", "Struct", fallback="").split("."))
        for j in range(1, total + 1):
            i = int(ini.get("TM_KADR_1", f"Param_{j}", fallback="0") or 0)
            if i < 1 or i > len(keys) or not keys[i - 1] or keys[i - 1].startswith("&"):
                continue
            if int(ini.get("TM_KADR_1", f"InBase_{j}", fallback="1") or 0) == 0:
                continue
            letter = letters[i - 1] if i - 1 < len(letters) else "S"
            if letter == "S":
                continue
            key = keys[i - 1]
            low, high = limits.get(f"{key}_Min"), limits.get(f"{key}_Max")
            bounds = (float(low or 0), float(high or 0)) if low is not None or high is not None else None
            # j: the parameter's place in the frame, which the simulator's values move by.
            columns.append((key, letter, int(precision.get(key, "0") or 0), j, bounds, named_values(ini, key)))
    return columns


def read_network(path):
    devices = []
    for line in path.read_text(encoding="utf-8").splitlines():
        words = line.split()
        if len(words) >= 4 and words[0] == "object":
            devices.append((int(words[1]), int(words[2]), int(words[3])))
    return devices


def value(letter, n, bounds, names, seconds, device):
    """A slow wave of the device's own phase in the range the simulator's live values move in:
    reals 5 + n to 12.5 + n, whole numbers 30 to 45, the middle half of a parameter's limits, and
    a parameter's named values, one after another as the wave rises."""
    phase = device * 0.7 + n * 1.3
    wave = math.sin(2 * math.pi * seconds / 21600 + phase) + 0.3 * math.sin(2 * math.pi * seconds / 1800 + phase)
    share = (1 + wave / 1.3) / 2  # 0 to 1
    if names and letter in "DFIJC":
        return str(names[min(len(names) - 1, int(share * len(names)))])
    if bounds and bounds[0] < bounds[1] and letter in "DFIJ":
        low, high = bounds
        v = low + (high - low) * (0.25 + 0.5 * share)
        return f"{v:.3f}" if letter in "DF" else str(int(v))
    if letter in "DF":
        return f"{5.0 + n + 7.5 * share:.3f}"
    return str(int(30 + 15 * share))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("demo")
    ap.add_argument("--days", type=int, default=3)
    ap.add_argument("--step", type=int, default=10)
    args = ap.parse_args()
    demo = pathlib.Path(args.demo)

    types = {}
    for f in sorted((demo / "Equipment").glob("T*.equipment")):
        types[int(f.stem[1:])] = read_type(f)
    by_table = {}
    for station, type_, number in read_network(demo / "network.txt"):
        if types.get(type_):
            by_table.setdefault((type_, station), []).append(number)

    now = datetime.datetime.now(datetime.timezone.utc)
    out = sys.stdout
    out.write("USE tmi;\nSET autocommit=0;\n")
    for back in range(args.days - 1, -1, -1):
        day = (now - datetime.timedelta(days=back)).date()
        until = now.hour * 3600 + now.minute * 60 + now.second if back == 0 else 86400
        for (type_, station), numbers in sorted(by_table.items()):
            columns = types[type_]
            name = f"T{type_:03d}_{station}_{day.year:04d}_{day.month:02d}_{day.day:02d}"
            defs = ", ".join(f"`{c[0]}` {'double' if c[1] in 'DF' else 'int'}" for c in columns)
            out.write(f"DROP TABLE IF EXISTS {name};\n")
            out.write(f"CREATE TABLE {name} (number int not null, numzs int not null, time int not null, "
                      f"{defs}, KEY (number, numzs, time));\n")
            names = ", ".join(f"`{c[0]}`" for c in columns)
            for number in numbers:
                device = type_ * 100 + station * 10 + number
                shift = (device * 977) % 3600
                rows = []
                for t in range(0, until, args.step):
                    if any(s + shift <= t < s + shift + length for s, length in GAPS):
                        continue
                    vals = ", ".join(value(c[1], c[3], c[4], c[5], t, device) for c in columns)
                    rows.append(f"({number},{station},{t},{vals})")
                for i in range(0, len(rows), 2000):
                    out.write(f"INSERT INTO {name} (number, numzs, time, {names}) VALUES ")
                    out.write(",".join(rows[i:i + 2000]))
                    out.write(";\n")
            out.write("COMMIT;\n")


if __name__ == "__main__":
    main()
