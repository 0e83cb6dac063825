# Shared helpers of scripts/run and scripts/test. Source it; do not run it.

DUVE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

DUVE_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-multimedia-dev
  qt6-5compat-dev libqt6sql6-odbc libgl1-mesa-dev unixodbc unixodbc-dev odbcinst odbc-mariadb
  mariadb-server mariadb-client libjpeg-dev xvfb xauth libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core clang-14 libclang-rt-14-dev lld ncompress python3 qt6-translations-l10n
  libqcustomplot-dev poppler-utils)

# Installs what is missing; does nothing when every package is present.
duve_install_packages() {
  local missing=()
  for p in "${DUVE_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Configures and builds into the given folder with the given extra CMake arguments. Optimised,
# without debug information: it costs more build time than anything else on a small machine.
# DUVE_BUILD_TARGETS, when set, names the only targets to build (blank-separated).
duve_build() {
  local dir=$1
  shift
  cmake -S "$DUVE_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "$@" >/dev/null
  # shellcheck disable=SC2086 # one word per target
  cmake --build "$dir" -j "$(nproc)" ${DUVE_BUILD_TARGETS:+--target $DUVE_BUILD_TARGETS}
}

# A private MariaDB server under $1 (data, socket, log) on a free loopback port.
# Sets DUVE_DB_PORT, DUVE_DB_SOCKET, DUVE_DB_USER, DUVE_DB_PASSWORD and DUVE_DB_PID.
duve_start_mariadb() {
  local base=$1
  mkdir -p "$base"
  local datadir=$base/data
  DUVE_DB_SOCKET=$base/mysqld.sock
  DUVE_DB_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
  DUVE_DB_USER=duve
  DUVE_DB_PASSWORD=${DUVE_DB_PASSWORD:-duve-test}
  local runas=()
  [ "$(id -u)" -eq 0 ] && runas=(--user=root)
  if [ ! -d "$datadir/mysql" ]; then
    mariadb-install-db --no-defaults "${runas[@]}" --datadir="$datadir" --auth-root-authentication-method=socket \
      --skip-test-db >"$base/install.log" 2>&1 || { cat "$base/install.log"; return 1; }
  fi
  mariadbd --no-defaults "${runas[@]}" --datadir="$datadir" --socket="$DUVE_DB_SOCKET" --port="$DUVE_DB_PORT" \
    --bind-address=127.0.0.1 --pid-file="$base/mysqld.pid" --log-error="$base/error.log" \
    --character-set-server=cp1251 --collation-server=cp1251_general_ci --skip-name-resolve >/dev/null 2>&1 &
  DUVE_DB_PID=$!
  local i
  for i in $(seq 1 60); do
    mariadb-admin --no-defaults --socket="$DUVE_DB_SOCKET" -uroot ping >/dev/null 2>&1 && break
    sleep 0.5
  done
  mariadb --no-defaults --socket="$DUVE_DB_SOCKET" -uroot <<SQL || { cat "$base/error.log"; return 1; }
CREATE DATABASE IF NOT EXISTS tmi CHARACTER SET cp1251;
CREATE DATABASE IF NOT EXISTS admin CHARACTER SET cp1251;
CREATE USER IF NOT EXISTS '$DUVE_DB_USER'@'127.0.0.1' IDENTIFIED BY '$DUVE_DB_PASSWORD';
CREATE USER IF NOT EXISTS '$DUVE_DB_USER'@'localhost' IDENTIFIED BY '$DUVE_DB_PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO '$DUVE_DB_USER'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$DUVE_DB_USER'@'localhost' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
  # The workstation's built-in read-only login, used until an operator logs in.
  duve_add_db_login tmiusr kvntpz "SELECT" || return 1
  export DUVE_DB_PORT DUVE_DB_SOCKET DUVE_DB_USER DUVE_DB_PASSWORD DUVE_DB_PID
}

# A database login on the private server: name, password, rights on "tmi" and "admin" (default ALL).
duve_add_db_login() {
  local name=$1 password=$2 rights=${3:-ALL PRIVILEGES}
  local host
  for host in 127.0.0.1 localhost; do
    mariadb --no-defaults --socket="$DUVE_DB_SOCKET" -uroot <<SQL || return 1
CREATE USER IF NOT EXISTS '$name'@'$host' IDENTIFIED BY '$password';
ALTER USER '$name'@'$host' IDENTIFIED BY '$password';
GRANT $rights ON tmi.* TO '$name'@'$host';
GRANT $rights ON admin.* TO '$name'@'$host';
SQL
  done
}

# Database logins for the operators of a users file ("name password role" a line, '#' comments).
# The rights tables in "admin" are an administrator's to write: an operator's login only reads them.
duve_add_db_operators() {
  local file=$1 name password role host
  while read -r name password role; do
    case "$name" in ''|'#'*) continue ;; esac
    duve_add_db_login "$name" "$password" || return 1
    [ "$role" = "1" ] && continue
    for host in 127.0.0.1 localhost; do
      mariadb --no-defaults --socket="$DUVE_DB_SOCKET" -uroot <<SQL || return 1
REVOKE ALL PRIVILEGES ON admin.* FROM '$name'@'$host';
GRANT SELECT ON admin.* TO '$name'@'$host';
SQL
    done
  done <"$file"
}

# The users' rights in "admin": the demo users' stations as the simulator grants them (both read the
# "grant" lines of the demo's names.txt) and a few "no access" rows for the demo operator.
duve_load_demo_rights() {
  local demo=$1
  python3 "$DUVE_ROOT/scripts/demo_rights.py" "$demo" |
    mariadb --no-defaults --socket="$DUVE_DB_SOCKET" -uroot --default-character-set=utf8mb4
}

duve_stop_mariadb() {
  if [ -n "${DUVE_DB_PID:-}" ]; then
    mariadb-admin --no-defaults --socket="$DUVE_DB_SOCKET" -uroot shutdown >/dev/null 2>&1 || kill "$DUVE_DB_PID" 2>/dev/null
    wait "$DUVE_DB_PID" 2>/dev/null || true
    DUVE_DB_PID=""
  fi
}

# The user ODBC ini with the data source "SQLtmi" pointing at the private server, for tests.
duve_write_test_odbc_ini() {
  local file=$1
  local driver
  driver=$(odbcinst -q -d 2>/dev/null | tr -d '[]' | grep -i mariadb | grep -i unicode | head -n 1)
  [ -n "$driver" ] || driver=$(odbcinst -q -d 2>/dev/null | tr -d '[]' | grep -i mariadb | head -n 1)
  cat >"$file" <<INI
[SQLtmi]
Driver = $driver
Server = 127.0.0.1
Port = $DUVE_DB_PORT
Database = tmi
Charset = cp1251
INI
  export ODBCINI=$file
}

# Writes the server port into the workstation's connection profile (the INI file the login window
# reads), leaving every other setting of the profile as it is.
duve_set_profile_port() {
  local port=$1
  local file="${XDG_CONFIG_HOME:-$HOME/.config}/KESTREL/ОРБИЛОН-М.ini"
  mkdir -p "$(dirname "$file")"
  python3 - "$file" "$port" <<'PY'
import configparser, sys
path, port = sys.argv[1], sys.argv[2]
ini = configparser.ConfigParser(interpolation=None, strict=False)
ini.optionxform = str
ini.read(path, encoding="utf-8")
if not ini.has_section("data"):
    ini.add_section("data")
ini.set("data", "serverport", port)
with open(path, "w", encoding="utf-8") as f:
    ini.write(f, space_around_delimiters=False)
PY
}

# The demo's daily alarm tables (today and the two days before, UTC) in the database "tmi".
duve_load_demo_alarm_days() {
  python3 "$DUVE_ROOT/scripts/demo_alarm_days.py" "$DUVE_ROOT/demo" |
    mariadb --no-defaults --socket="$DUVE_DB_SOCKET" -uroot --default-character-set=utf8mb4 tmi
}

# Sets one value of the workstation's connection profile's "Data" section, keeping the others.
duve_set_profile_value() {
  local key=$1 value=$2
  local file="${XDG_CONFIG_HOME:-$HOME/.config}/KESTREL/ОРБИЛОН-М.ini"
  mkdir -p "$(dirname "$file")"
  python3 - "$file" "$key" "$value" <<'PY'
import configparser, sys
path, key, value = sys.argv[1], sys.argv[2], sys.argv[3]
ini = configparser.ConfigParser(interpolation=None, strict=False)
ini.optionxform = str
ini.read(path, encoding="utf-8")
if not ini.has_section("data"):
    ini.add_section("data")
for k in list(ini["data"]):
    if k.lower() == key.lower():
        ini.remove_option("data", k)
ini.set("data", key, value)
with open(path, "w", encoding="utf-8") as f:
    ini.write(f, space_around_delimiters=False)
PY
}

# Sets one value of the profile's "Data" section only when it is missing ("missing") or when it is
# missing or empty ("empty"), whatever the case of its name; the other values stay as they are.
duve_default_profile_value() {
  local key=$1 value=$2 when=$3
  local file="${XDG_CONFIG_HOME:-$HOME/.config}/KESTREL/ОРБИЛОН-М.ini"
  mkdir -p "$(dirname "$file")"
  python3 - "$file" "$key" "$value" "$when" <<'PY'
import configparser, sys
path, key, value, when = sys.argv[1:5]
ini = configparser.ConfigParser(interpolation=None, strict=False)
ini.optionxform = str
ini.read(path, encoding="utf-8")
section = next((s for s in ini.sections() if s.lower() == "data"), None)
if section is None:
    section = "data"
    ini.add_section(section)
current = [k for k in ini[section] if k.lower() == key.lower()]
if current and (when == "missing" or ini[section][current[0]] != ""):
    sys.exit(0)
for k in current:
    ini.remove_option(section, k)
ini.set(section, key, value)
with open(path, "w", encoding="utf-8") as f:
    ini.write(f, space_around_delimiters=False)
PY
}
