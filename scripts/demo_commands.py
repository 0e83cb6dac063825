#!/usr/bin/env python3
"""Prints the SQL of the demo's command journal as the server would have written it: the user table
admin.user (id, name) of demo/users.txt and one table cmd_<year>_<mm>_<dd> per UTC day for today and
the two days before. Commands are given by text (the oldest day by number): the operating mode
"Work" 0, 1 and 2, "SaveInBase", the modems' "TxLevel" (one decimal, stored as tenths) and "Mode"
(a named value), with some failed results; yesterday has more than a hundred rows. Rows of today lie
before the time of the run.

Usage: demo_commands.py <demo folder> [<now as YYYY-MM-DDTHH:MM>]
"""
import datetime
import sys


def sql_text(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "''") + "'"


def read_users(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and not parts[0].startswith("#"):
                out.append(parts[0])
    return out


def read_objects(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 6 and parts[0] == "object":
                out.append((int(parts[1]), int(parts[2]), int(parts[3])))
    return out


def main():
    folder = sys.argv[1]
    now = (datetime.datetime.fromisoformat(sys.argv[2]).replace(tzinfo=datetime.timezone.utc) if len(sys.argv) > 2
           else datetime.datetime.now(datetime.timezone.utc))
    today = now.date()
    users = read_users(folder + "/users.txt")
    objects = read_objects(folder + "/network.txt")
    modems = [o for o in objects if o[1] == 1]

    print("CREATE DATABASE IF NOT EXISTS admin CHARACTER SET cp1251;")
    print("CREATE TABLE IF NOT EXISTS admin.user (id int NOT NULL, name varchar(32) NOT NULL default '', "
          "PRIMARY KEY (id));")
    for i, name in enumerate(users, start=1):
        print("REPLACE INTO admin.user (id, name) VALUES (%d, %s);" % (i, sql_text(name)))

    hosts = ["arm-1", "arm-2", "dispatch"]
    for back in (2, 1, 0):
        day = today - datetime.timedelta(days=back)
        numeric = back == 2  # the oldest day keeps its commands as numbers
        table = "cmd_%d_%02d_%02d" % (day.year, day.month, day.day)
        print("DROP TABLE IF EXISTS %s;" % table)
        print("CREATE TABLE %s (id int NOT NULL auto_increment, time int NOT NULL default 0, "
              "user int NOT NULL default 0, host varchar(32) NOT NULL default '', numzs int NOT NULL default 0, "
              "typeeq int NOT NULL default 0, numeq int NOT NULL default 0, commnd %s, "
              "value varchar(32) NOT NULL default '', result int NOT NULL default 0, PRIMARY KEY (id));"
              % (table, "int NOT NULL default 0" if numeric else "varchar(32) NOT NULL default ''"))
        limit = now.hour * 3600 + now.minute * 60 if back == 0 else 86400
        count = 130 if back == 1 else 40
        rows = []
        for k in range(count):
            t = (k * 86400 // count + 17 * k) % 86400
            if t >= limit:
                continue
            station, typ, number = objects[k % len(objects)]
            kind = k % 6
            if kind == 0:
                cmd, value = ("4" if numeric else "Work"), str(k % 3)
            elif kind == 1:
                cmd, value = ("6" if numeric else "SaveInBase"), ""
            elif kind in (2, 3):
                station, typ, number = modems[k % len(modems)]
                cmd, value = ("11" if numeric else "TxLevel"), str(-100 - 5 * (k % 20))
            else:
                station, typ, number = modems[k % len(modems)]
                cmd, value = ("12" if numeric else "Mode"), str(k % 2)
            result = -104 if k % 11 == 5 else (120 if k % 13 == 7 else 0)
            user = 1 + k % max(1, len(users))
            rows.append("(%d, %d, %s, %d, %d, %d, %s, %s, %d)" % (
                t, user, sql_text(hosts[k % len(hosts)]), station, typ, number,
                cmd if numeric else sql_text(cmd), sql_text(value), result))
        for i in range(0, len(rows), 200):
            print("INSERT INTO %s (time, user, host, numzs, typeeq, numeq, commnd, value, result) VALUES %s;"
                  % (table, ", ".join(rows[i:i + 200])))


if __name__ == "__main__":
    main()
