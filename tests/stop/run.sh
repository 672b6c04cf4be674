#!/usr/bin/env bash
# The stop test: a fresh shop served with `make serve` under one web server,
# in CGI mode or with the shop's FastCGI responder (MODE), stopped as a
# supervisor or `kill` stops it (SIGTERM to the process group of make),
# ROUNDS times in a row with a request in between. After each stop nothing
# of the site may be left running (no process in a session that served it:
# no server, fcgiwrap, responder or worker of it) and its port must be free
# again.
# Usage: tests/stop/run.sh SERVER BIN_DIR OUT_DIR [ROUNDS] [MODE]
set -u
here=$(cd "$(dirname "$0")" && pwd)
deploy=$(cd "$here/../../deploy" && pwd)
root=$(cd "$deploy/.." && pwd)
[ $# -ge 3 ] && [ $# -le 5 ] || { echo "usage: run.sh SERVER BIN_DIR OUT_DIR [ROUNDS] [cgi|fastcgi]" >&2; exit 2; }
server=$1
bin=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
rounds=${4:-10}
mode=${5:-cgi}

. "$here/../lib.sh"
require_built_programs "$bin"
require_serving_mode "$mode" "$bin"
case "$server" in
  lighttpd) command -v lighttpd >/dev/null || { echo "skipped: no lighttpd"; exit 77; }; first=18300 ;;
  apache) [ -x /usr/sbin/apache2 ] || { echo "skipped: no apache2"; exit 77; }; first=18310 ;;
  nginx) command -v nginx >/dev/null || { echo "skipped: no nginx"; exit 77; }
         [ "$mode" = fastcgi ] || command -v fcgiwrap >/dev/null || { echo "skipped: no fcgiwrap"; exit 77; }
         first=18320 ;;
  *) echo "unknown server: $server" >&2; exit 2 ;;
esac
# Ports of their own for the FastCGI mode, so that both may run at once.
[ "$mode" = fastcgi ] && first=$((first + 100))

work=$(served_test_folder "stop-$server-$mode")
site=$work/site
make_pid=""
cleanup() {
  [ -n "$make_pid" ] && kill -KILL -- "-$make_pid" 2>/dev/null
  # Whatever a failed round left: the sessions that served the site.
  for sid in $(site_sessions); do kill -KILL -- "-$sid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT


port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# The sessions of the processes whose command line names the site: the
# servers, fcgiwrap and the responder each run in a session of their own,
# with their workers (which do not name it, or not all of them). This test's own session (its ps and awk
# name the site too) is never one of them.
own_session=$(ps -o sid= -p $$ | tr -d ' ')
site_sessions() {
  ps -eo sid=,args= | awk -v site="$site/" -v own="$own_session" 'index($0, site) && $1 != own { print $1 }' | sort -u
}
# The processes, zombies aside, of those sessions.
left_running() { # SESSION...
  [ $# -gt 0 ] || return 0
  ps -eo sid=,pid=,stat=,args= | awk -v list=" $* " \
    'index(list, " " $1 " ") && $3 !~ /^Z/ { print "  " $0 }'
}

"$deploy/layout-shop" "$bin" "$site" >/dev/null || { echo "layout-shop failed" >&2; exit 1; }

for round in $(seq "$rounds"); do
  port=""
  for p in $(seq "$first" $((first + 9))); do port_free "$p" && { port=$p; break; }; done
  [ -n "$port" ] || { fail "round $round: no free port"; break; }
  # A process group of its own, as a supervisor gives the program it runs.
  setsid make -s -C "$root" serve DIR="$site" PORT="$port" SERVER="$server" MODE="$mode" >"$out/serve.log" 2>&1 &
  make_pid=$!
  answered=""
  for _ in $(seq 100); do
    kill -0 "$make_pid" 2>/dev/null || break
    [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/cartshow.exe")" = 200 ] \
      && { answered=1; break; }
    sleep 0.1
  done
  [ -n "$answered" ] || { cat "$out/serve.log"; fail "round $round: the shop did not answer"; break; }
  sessions=$(site_sessions)
  if [ "$mode" = fastcgi ] && ! pgrep -f -- "$site/shop/bazaro-fcgi" >/dev/null; then
    fail "round $round: no responder runs"; break
  fi
  stop_started=$(date +%s.%N)
  kill -TERM -- "-$make_pid"
  for _ in $(seq 150); do kill -0 "$make_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$make_pid" 2>/dev/null; then fail "round $round: make serve still running 15 s after SIGTERM"; break; fi
  wait "$make_pid" 2>/dev/null
  make_pid=""
  left=$(left_running $sessions)
  if [ -n "$left" ]; then fail "round $round: left running:"; echo "$left"; break; fi
  port_free "$port" || { fail "round $round: port $port still taken"; break; }
  pass "round $round: $server ($mode) stopped in $(awk -v a="$stop_started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s, nothing left, port free"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed under $server ($mode)"
  exit 1
fi
echo "all $rounds rounds passed under $server ($mode)"
