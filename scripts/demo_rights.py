#!/usr/bin/env python3
"""Prints the SQL of the demo users' rights in the database "admin": the rights tables (transactional,
so a save is all or nothing), the user table with the users of demo/users.txt when nothing made them
yet, every demo user's stations as duve-sim grants them ("grant" lines of demo/names.txt, the user "*"
standing for users without lines of their own), and a few "no access" rows for the demo operator.

The simulator reads the same lines, so the rights the users page shows from the server and the ones
the database holds start equal on every run.

Usage: demo_rights.py <demo folder>
"""
import sys


def sql_text(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "''") + "'"


def fields(path):
    """The blank-separated fields of each line, without '#' comments and empty lines."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split("#", 1)[0].split()
            if parts:
                yield parts


def read_users(path):
    return [parts[0] for parts in fields(path)]


def read_grants(path):
    """user (lower case) -> [(station, read, write)], in the file's order."""
    grants = {}
    for parts in fields(path):
        if len(parts) == 5 and parts[0] == "grant":
            grants.setdefault(parts[1].lower(), []).append((int(parts[2]), int(parts[3]), int(parts[4])))
    return grants


def station_rows(user, grants):
    """The stations the user may see, with the write right: a station without read is not listed."""
    rows = grants.get(user.lower(), grants.get("*", []))
    return [(station, 1 if write else 0) for station, read, write in rows if read or write]


def main():
    folder = sys.argv[1]
    users = read_users(folder + "/users.txt")
    grants = read_grants(folder + "/names.txt")
    print("CREATE TABLE IF NOT EXISTS admin.user (id int NOT NULL, name varchar(32) NOT NULL default '', "
          "PRIMARY KEY (id));")
    print("CREATE TABLE IF NOT EXISTS admin.grantzs (numzs int NOT NULL, user int NOT NULL, "
          "getright int NOT NULL default 1, setright int NOT NULL default 0, KEY (user)) ENGINE=InnoDB;")
    print("CREATE TABLE IF NOT EXISTS admin.granteq (numzs int NOT NULL, user int NOT NULL, eqtype int NOT NULL, "
          "eqnum int NOT NULL, KEY (user)) ENGINE=InnoDB;")
    print("CREATE TABLE IF NOT EXISTS admin.grantpm (user int NOT NULL, eqtype int NOT NULL, "
          "eqprm varchar(64) NOT NULL, KEY (user)) ENGINE=InnoDB;")
    print("CREATE TABLE IF NOT EXISTS admin.grantal (user int NOT NULL, eqtype int NOT NULL, eqalrm int NOT NULL, "
          "KEY (user)) ENGINE=InnoDB;")
    for i, user in enumerate(users, 1):
        print("INSERT IGNORE INTO admin.user (id, name) VALUES (%d, %s);" % (i, sql_text(user)))
    for user in users:
        print("DELETE FROM admin.grantzs WHERE user IN (SELECT id FROM admin.user WHERE name=%s);" % sql_text(user))
        for station, write in station_rows(user, grants):
            print("INSERT INTO admin.grantzs (numzs, user, getright, setright) SELECT %d, id, 1, %d "
                  "FROM admin.user WHERE name=%s;" % (station, write, sql_text(user)))
    # The demo operator does not see the reserve modem of station 1, the modems' transmit level,
    # nor the modem's overheating.
    if "operator" in users:
        who = "FROM admin.user WHERE name='operator'"
        for table in ("granteq", "grantpm", "grantal"):
            print("DELETE FROM admin.%s WHERE user IN (SELECT id %s);" % (table, who))
        print("INSERT INTO admin.granteq (numzs, user, eqtype, eqnum) SELECT 1, id, 1, 2 %s;" % who)
        print("INSERT INTO admin.grantpm (user, eqtype, eqprm) SELECT id, 1, 'TxLevel' %s;" % who)
        print("INSERT INTO admin.grantal (user, eqtype, eqalrm) SELECT id, 1, 2 %s;" % who)


if __name__ == "__main__":
    main()
