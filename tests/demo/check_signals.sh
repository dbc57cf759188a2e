#!/usr/bin/env bash
# orvanta-demo interrupted while it writes: SIGTERM and SIGINT (as from a
# terminal's Ctrl-C) remove its temporary file, leave the earlier output as
# it was, print one line and end the process by the signal. A temporary file
# whose writer is gone is removed by the next run; one whose writer holds
# its lock stays.
#   check_signals.sh DEMO WORK_DIR
set -uo pipefail
demo="$1"
work="$2"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# A long recording, so that the series takes a while to write.
"$demo" --write-example rec.csv >/dev/null || exit 1
{ head -1 rec.csv; for _ in $(seq 60); do tail -n +2 rec.csv | cut -d, -f2-; done; } > long.csv
sed -i '1s/^[^,]*,//' long.csv

for signal in TERM INT; do
  echo "earlier output" > out.csv
  # A background job starts with SIGINT ignored; a terminal's job does not.
  env --default-signal=INT "$demo" long.csv --dt 0.01 --no-calibration --output out.csv 2>stderr.txt &
  pid=$!
  for _ in $(seq 3000); do
    ls -a | grep -q '^\.out\.csv\.tmp' && [ -s "$(ls -a | grep '^\.out\.csv\.tmp' | head -1)" ] && break
    sleep 0.01
  done
  kill -"$signal" "$pid"
  wait "$pid"
  code=$?
  expected=$((128 + $(kill -l "$signal")))
  [ "$code" = "$expected" ] || fail "SIG$signal: exit $code, expected $expected"
  grep -qx "orvanta-demo: interrupted by SIG$signal; its temporary files removed" stderr.txt ||
    fail "SIG$signal: standard error: $(cat stderr.txt)"
  [ "$(cat out.csv)" = "earlier output" ] || fail "SIG$signal: out.csv was replaced"
  if ls -a | grep -q '\.tmp'; then fail "SIG$signal: temporary file left: $(ls -a | grep '\.tmp')"; fi
done

# Stale temporary files: a dead writer's goes, a live (locked) one stays.
sleep 0 & dead=$!
wait "$dead"
echo partial > ".out.csv.tmp$dead-0-0"
echo partial > ".out.csv.tmp$dead-1-0"
exec 9<".out.csv.tmp$dead-1-0"
flock 9
"$demo" rec.csv --output out.csv 2>/dev/null || fail "a run next to stale temporary files failed"
[ ! -e ".out.csv.tmp$dead-0-0" ] || fail "the stale temporary file was not removed"
[ -e ".out.csv.tmp$dead-1-0" ] || fail "a temporary file under its writer's lock was removed"
exec 9<&-

[ "$failures" = 0 ] || { echo "$failures failures" >&2; exit 1; }
