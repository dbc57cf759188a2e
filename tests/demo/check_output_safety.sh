#!/usr/bin/env bash
# orvanta-demo never destroys or silently truncates data: outputs that name
# the input (under any name) or each other are refused with exit 2 and the
# input's bytes unchanged; a write that fails (here: past the file size limit,
# as on a full disk) exits 1 naming the file and the reason, leaves the
# earlier file as it was and no temporary file behind; a full or closed
# standard output exits 1; non-finite or contradictory options exit 2.
#   check_output_safety.sh DEMO WORK_DIR
set -uo pipefail
demo="$1"
work="$2"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0

# expect CODE STDERR_TEXT COMMAND...: runs the demo with the arguments.
expect() {
  local code="$1" text="$2"
  shift 2
  "$demo" "$@" >stdout.txt 2>stderr.txt
  local got=$?
  if [ "$got" != "$code" ] || ! grep -qF -- "$text" stderr.txt; then
    echo "FAILED: orvanta-demo $*: exit $got (expected $code), stderr:" >&2
    cat stderr.txt >&2
    echo "  expected to contain: $text" >&2
    failures=$((failures + 1))
  fi
}

unchanged() {
  if ! cmp -s "$1" "$2"; then
    echo "FAILED: $1 was changed" >&2
    failures=$((failures + 1))
  fi
}

"$demo" --write-example rec.csv >/dev/null || exit 1
cp rec.csv rec.orig
ln -s rec.csv link.csv
ln rec.csv hard.csv

expect 2 "--output 'rec.csv' is the input recording" rec.csv --output rec.csv
expect 2 "--svg 'rec.csv' is the input recording" rec.csv --svg rec.csv
expect 2 "--output 'link.csv' is the input recording" rec.csv --output link.csv
expect 2 "--output 'hard.csv' is the input recording" rec.csv --output hard.csv
expect 2 "--output './rec.csv' is the input recording 'link.csv'" link.csv --output ./rec.csv
expect 2 "--output and --svg name the same file 'out.csv'" rec.csv --output out.csv --svg out.csv
mkdir -p sub
expect 2 "--output and --svg name the same file './out.csv'" rec.csv --output out.csv --svg ./out.csv
expect 2 "--output and --svg name the same file 'out.csv'" rec.csv --output sub/../out.csv --svg out.csv
[ ! -e out.csv ] || { echo "FAILED: out.csv written by a refused run" >&2; failures=$((failures + 1)); }
expect 2 "the recording's file name is empty" ""
mkfifo fifo.csv
expect 2 "--output 'fifo.csv' is not a regular file" rec.csv --output fifo.csv
unchanged rec.csv rec.orig

# A failed write: the earlier output stays, no temporary file is left.
echo "earlier output" > out.csv
cp out.csv out.orig
(trap '' XFSZ; ulimit -f 8; exec "$demo" rec.csv --output out.csv) >stdout.txt 2>stderr.txt
code=$?
if [ "$code" != 1 ] || ! grep -qF "writing 'out.csv' failed: File too large" stderr.txt; then
  echo "FAILED: a write past the size limit: exit $code" >&2; cat stderr.txt >&2; failures=$((failures + 1))
fi
unchanged out.csv out.orig
if ls -a | grep -q '\.tmp'; then echo "FAILED: temporary file left: $(ls -a)" >&2; failures=$((failures + 1)); fi
expect 1 "cannot write 'missing/out.csv': creating a temporary file in its folder failed: No such file or directory" \
  rec.csv --output missing/out.csv

# Outputs that exist: a read-only one is refused unless --overwrite (and then
# keeps its mode), a private one stays private, a link has its target
# replaced, a link to nothing is refused.
echo "earlier output" > ro.csv && chmod 444 ro.csv && cp ro.csv ro.orig
expect 1 "--output 'ro.csv' is read-only; not replaced (give --overwrite to replace it)" rec.csv --output ro.csv
unchanged ro.csv ro.orig
expect 0 "tracked" rec.csv --output ro.csv --overwrite
[ "$(stat -c %a ro.csv)" = 444 ] && head -1 ro.csv | grep -q '^sample,' ||
  { echo "FAILED: --overwrite: $(stat -c %a ro.csv) $(head -1 ro.csv)" >&2; failures=$((failures + 1)); }
echo "earlier output" > private.csv && chmod 600 private.csv
expect 0 "tracked" rec.csv --output private.csv
[ "$(stat -c %a private.csv)" = 600 ] || { echo "FAILED: private.csv became $(stat -c %a private.csv)" >&2; failures=$((failures + 1)); }
mkdir -p elsewhere && echo "earlier output" > elsewhere/target.csv && ln -s elsewhere/target.csv linked.csv
expect 0 "tracked" rec.csv --output linked.csv
[ -L linked.csv ] && head -1 elsewhere/target.csv | grep -q '^sample,' ||
  { echo "FAILED: the link or its target" >&2; failures=$((failures + 1)); }
ln -s elsewhere/missing.csv dangling.csv
expect 2 "--output 'dangling.csv' is a symbolic link to 'elsewhere/missing.csv', which does not exist" \
  rec.csv --output dangling.csv

# Every output complete before any is renamed: a failing chart leaves the
# earlier series as it was.
expect 1 "cannot write 'missing/chart.svg'" rec.csv --output out.csv --svg missing/chart.svg
unchanged out.csv out.orig
if ls -a | grep -q '\.tmp'; then echo "FAILED: temporary file left: $(ls -a)" >&2; failures=$((failures + 1)); fi
"$demo" rec.csv --output - >dash.txt 2>/dev/null && head -1 dash.txt | grep -q '^sample,' ||
  { echo "FAILED: --output - did not write standard output" >&2; failures=$((failures + 1)); }

# Standard output full or closed.
for arguments in "rec.csv --no-calibration" "--write-example other.csv" "--help"; do
  # shellcheck disable=SC2086
  "$demo" $arguments >/dev/full 2>stderr.txt
  code=$?
  if [ "$code" != 1 ] || ! grep -qF "writing standard output failed" stderr.txt; then
    echo "FAILED: orvanta-demo $arguments >/dev/full: exit $code" >&2; cat stderr.txt >&2; failures=$((failures + 1))
  fi
  # shellcheck disable=SC2086
  "$demo" $arguments >&- 2>stderr.txt
  code=$?
  if [ "$code" != 1 ] || ! grep -qF "writing standard output failed: Bad file descriptor" stderr.txt; then
    echo "FAILED: orvanta-demo $arguments with stdout closed: exit $code" >&2; cat stderr.txt >&2
    failures=$((failures + 1))
  fi
done
expect 0 "tracked" rec.csv --output closed-stdout.csv

# Options: finite, in range and consistent.
expect 2 "--kp must be a finite number, not 'nan'" --kp nan rec.csv
expect 2 "--ki must be a finite number, not 'inf'" --ki inf rec.csv
expect 2 "--dt '1e400' is out of range" --dt 1e400 rec.csv
expect 2 "--kp-min must not exceed --kp-max" --kp-min 3 --kp-max 2 rec.csv
expect 2 "--outer-low must not exceed --inner-low" --outer-low 9.5 rec.csv
expect 2 "--inner-high must not exceed --outer-high" --inner-high 20 rec.csv
expect 2 "--max-tilt must be an angle" --max-tilt 4 rec.csv
expect 2 "--kp must be a number from 0 to 1000, not 1e308" --kp 1e308 rec.csv
expect 2 "--dt must be a number greater than 0 and at most 3600, not 1e308" --dt 1e308 rec.csv
expect 2 "--dt '1e-400' is out of range" --dt 1e-400 rec.csv
expect 2 "--output given twice" rec.csv --output a.csv --output b.csv
expect 2 "--svg '-': only --output writes to standard output" rec.csv --svg -

# A directory is named as one (unprintable bytes in messages: the shared
# table of malformed recordings).
mkdir -p folder.csv
expect 1 "orvanta-demo: folder.csv: is a directory" folder.csv --dt 0.01

# An absurdly long line is refused by its number; subnormal values, a
# byte-order mark and CRLF line ends are accepted.
{ echo "ax,ay,az,gx,gy,gz"; head -c 100000 /dev/zero | tr '\0' '1'; echo; } > long.csv
expect 1 "long.csv: line 2: longer than 65536 bytes" long.csv --dt 0.01
printf '\xef\xbb\xbfax,ay,az,gx,gy,gz\r\n1e-310,0,9.8,0,0,0\r\n0,4.9e-324,9.8,0,0,0\r\n' > tiny.csv
expect 0 "read 2 samples" tiny.csv --dt 0.01 --output tiny-attitude.csv

# Out of memory (an address-space limit) ends in exit 1 naming the file, not
# an abort; not under AddressSanitizer, whose shadow memory needs more.
if ! ldd "$demo" 2>/dev/null | grep -q asan; then
  tail -n +2 rec.csv > body.csv
  for _ in $(seq 16); do cat body.csv; done > body16.csv
  { head -1 rec.csv; for _ in $(seq 8); do cat body16.csv; done; } > big.csv
  (ulimit -v 60000; exec "$demo" big.csv --dt 0.01 --output big-attitude.csv) >stdout.txt 2>stderr.txt
  code=$?
  if [ "$code" != 1 ] || ! grep -qF "out of memory while processing 'big.csv'" stderr.txt; then
    echo "FAILED: out of memory: exit $code" >&2; cat stderr.txt >&2; failures=$((failures + 1))
  fi
  [ ! -e big-attitude.csv ] || { echo "FAILED: big-attitude.csv written" >&2; failures=$((failures + 1)); }
fi

[ "$failures" = 0 ] || { echo "$failures failures" >&2; exit 1; }
