#!/usr/bin/env python3
"""Prints the SQL of the demo's daily alarm tables, as the server would have written them: one table
alarm_<station>_<year>_<mm>_<dd> per demo station for today (UTC, up to now) and the two days before, with the
demo's alarms of demo/alarms.txt at fixed times of day, and a row of an unknown equipment type and
one of an unknown event. The first critical alarm of every station
lasts over both midnights (its part of a day ends at 23:59:59 UTC and goes on at 00:00:01 UTC).

Usage: demo_alarm_days.py <demo folder> [<today as YYYY-MM-DD>]
"""
import datetime
import sys


def sql_text(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "''") + "'"


def read_stations(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and parts[0] == "station":
                out.append(int(parts[1]))
    return out


def read_alarms(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.endswith(" *"):
                line = line[:-2]
            parts = line.split(None, 5)
            if len(parts) < 6:
                continue
            out.append((int(parts[0]), int(parts[1]), int(parts[2]), int(parts[3]), int(parts[4]), parts[5]))
    return out


def main():
    folder = sys.argv[1]
    today = (datetime.date.fromisoformat(sys.argv[2]) if len(sys.argv) > 2
             else datetime.datetime.now(datetime.timezone.utc).date())
    stations = read_stations(folder + "/network.txt")
    alarms = read_alarms(folder + "/alarms.txt")
    days = [today - datetime.timedelta(days=n) for n in (2, 1, 0)]
    # Nothing of today is written past the present moment (a given day is written whole).
    now = (None if len(sys.argv) > 2
           else int(datetime.datetime.now(datetime.timezone.utc).timestamp()))

    def utc(day, h, m, s):
        return int(datetime.datetime(day.year, day.month, day.day, h, m, s,
                                     tzinfo=datetime.timezone.utc).timestamp())

    rows = {}  # (station, day) -> rows
    for station in stations:
        own = [a for a in alarms if a[0] == station]
        # Any alarm of the station is raised beside the demo's own ones: the station's loss of contact
        # (event 0 of the station type). Its note is the whole text shown, so the server adds nothing.
        own.append((station, 0, station, 0, 4, ""))
        carried = next((a for a in own if a[4] == 4), None)
        for i, day in enumerate(days):
            day_rows = rows.setdefault((station, day), [])
            for k, (st, typ, num, ev, sev, desc) in enumerate(own):
                if (st, typ, num, ev) == carried[:4]:
                    continue
                begin = utc(day, 1 + (3 * k + 5 * i) % 20, (7 * k) % 60, 0)
                end = begin + 600 + 137 * k
                if day == today and begin + 600 + 137 * k > utc(day, 23, 59, 59):
                    end = 0
                day_rows.append((st, typ, num, ev, sev, begin, end, desc))
            # The alarm carried over midnight: from 10:00 two days ago, still active today.
            st, typ, num, ev, sev, desc = carried
            begin = utc(day, 10, 0, 0) if i == 0 else utc(day, 0, 0, 1)
            end = 0 if day == today else utc(day, 23, 59, 59)
            day_rows.append((st, typ, num, ev, sev, begin, end, desc))
            # Rows the workstation's model does not know: a type and an event of a known type.
            begin = utc(day, 2, 30, 0)
            day_rows.append((station, 99, 1, 1, 2, begin, begin + 300, "Неизвестный тип оборудования"))
            day_rows.append((station, 1, 1, 77, 1, begin + 60, begin + 360, "Неизвестное событие"))

    for (station, day), day_rows in rows.items():
        if now is not None:
            day_rows[:] = [r for r in day_rows if r[5] <= now and r[6] <= now]
        table = "alarm_%d_%d_%02d_%02d" % (station, day.year, day.month, day.day)
        print("DROP TABLE IF EXISTS %s;" % table)
        print("CREATE TABLE %s (id int NOT NULL auto_increment, numzs smallint NOT NULL default 0, "
              "typeeq smallint NOT NULL default 0, numeq smallint NOT NULL default 0, seta int NOT NULL default 0, "
              "b_utime int NOT NULL default 0, e_utime int NOT NULL default 0, type smallint NOT NULL default 0, "
              "alarmdesc varchar(64) NOT NULL default '', PRIMARY KEY (id));" % table)
        for st, typ, num, ev, sev, begin, end, desc in sorted(day_rows, key=lambda r: r[5]):
            print("INSERT INTO %s (numzs, typeeq, numeq, seta, b_utime, e_utime, type, alarmdesc) "
                  "VALUES (%d, %d, %d, %d, %d, %d, %d, %s);" % (table, st, typ, num, sev, begin, end, ev, sql_text(desc)))


if __name__ == "__main__":
    main()
