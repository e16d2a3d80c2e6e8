#!/usr/bin/env bash
# Starts and stops the test sites that test programs in other processes
# (the Windows ones under Wine) reach through their control server; the
# test fixture "testsite" runs it.
#   tools/testsite-control.sh start PROGRAM PORTS_FILE
#   tools/testsite-control.sh stop PORTS_FILE
# start runs PROGRAM (minaseru-testsite) --control PORTS_FILE in the
# background and returns once it has written PORTS_FILE; stop asks it to stop
# through its control server and waits until it has removed the file.
set -euo pipefail

# The value of key in the ports file.
port_entry() { awk -v key="$1" '$1 == key { print $2 }' "$2"; }

stop() {
  local ports=$1 control pid
  [ -f "$ports" ] || return 0
  control=$(port_entry control "$ports")
  pid=$(port_entry pid "$ports")
  if exec 3<>"/dev/tcp/127.0.0.1/$control" 2>/dev/null; then
    printf 'POST /stop HTTP/1.0\r\nContent-Length: 0\r\n\r\n' >&3
    cat <&3 >/dev/null || true
    exec 3>&-
  fi
  for _ in $(seq 100); do
    [ -f "$ports" ] || return 0
    sleep 0.1
  done
  # It did not answer: end that process if it is still the site.
  if [ -n "$pid" ] && tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -qF -- "--control $ports"; then
    echo "testsite-control: the site did not stop; ending process $pid" >&2
    kill "$pid"
  fi
  rm -f "$ports"
}

case "${1:-}" in
  start)
    program=$2
    ports=$3
    # A site left by an interrupted run goes first.
    stop "$ports"
    log=$ports.log
    # No pipe of ctest's held open, so the test ends here while the site
    # runs on.
    "$program" --control "$ports" </dev/null >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 200); do
      if [ -f "$ports" ]; then
        cat "$log"
        exit 0
      fi
      if ! kill -0 "$pid" 2>/dev/null; then
        echo "testsite-control: $program --control stopped before it listened:" >&2
        cat "$log" >&2
        exit 1
      fi
      sleep 0.05
    done
    echo "testsite-control: no ports file after 10 s" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
    ;;
  stop)
    stop "$2"
    ;;
  *)
    echo "usage: $0 start PROGRAM PORTS_FILE | stop PORTS_FILE" >&2
    exit 2
    ;;
esac
