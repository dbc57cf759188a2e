#!/usr/bin/env bash
# orvanta-demo and the files under /dev and /proc: "-" and /dev/stdout mean
# standard output (as root the demo once renamed a file over /dev/stdout
# itself), and any other output under /dev or /proc, by its name or through a
# link, is refused with exit 2. Run in a private mount namespace whose /dev is
# a fresh tmpfs, so that the real /dev is never at stake; skipped (77) where
# no such namespace can be made.
#   check_system_files.sh DEMO WORK_DIR
set -uo pipefail
demo="$1"
work="$2"
rm -rf "$work" && mkdir -p "$work" || exit 1
"$demo" --write-example "$work/rec.csv" >/dev/null || exit 1

if [ "${ORVANTA_IN_PRIVATE_DEV:-}" != 1 ]; then
  if [ "$(id -u)" = 0 ]; then unshare=(unshare -m); else unshare=(unshare -r -m); fi
  "${unshare[@]}" true 2>/dev/null || { echo "no private mount namespace here: skipped"; exit 77; }
  exec env ORVANTA_IN_PRIVATE_DEV=1 "${unshare[@]}" bash "$0" "$@"
fi

# Inside the namespace: a /dev of our own, with the links a system has.
mount --make-rprivate / 2>/dev/null
mount -t tmpfs orvanta-test-dev /dev || { echo "cannot mount a tmpfs over /dev: skipped"; exit 77; }
ln -s /proc/self/fd/1 /dev/stdout
ln -s /proc/self/fd /dev/fd
touch /dev/null
cd "$work" || exit 1
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

for output in /dev/stdout -; do
  "$demo" rec.csv --output "$output" >series.txt 2>stderr.txt || fail "--output $output: exit $?: $(cat stderr.txt)"
  head -1 series.txt | grep -q '^sample,' || fail "--output $output: nothing reached standard output"
done
[ -L /dev/stdout ] || fail "/dev/stdout is no longer a link"

ln -s /dev/new.csv into-dev.csv
ln -s /dev dev-folder
for output in /dev/new.csv /dev/fd/1 /proc/self/cwd/out.csv into-dev.csv dev-folder/new.csv //dev/new.csv \
    /tmp/../dev/new.csv; do
  "$demo" rec.csv --output "$output" >stdout.txt 2>stderr.txt
  code=$?
  [ "$code" = 2 ] && grep -qE "is under /(dev|proc)" stderr.txt || fail "--output $output: exit $code: $(cat stderr.txt)"
done
"$demo" rec.csv --svg /dev/stdout >stdout.txt 2>stderr.txt
[ $? = 2 ] && grep -qF -- "--svg '/dev/stdout': only --output writes to standard output" stderr.txt ||
  fail "--svg /dev/stdout: $(cat stderr.txt)"
[ "$(ls -A /dev | sort | tr '\n' ' ')" = "fd null stdout " ] || fail "/dev now holds: $(ls -A /dev)"
[ ! -e out.csv ] || fail "out.csv was written through /proc"

[ "$failures" = 0 ] || { echo "$failures failures" >&2; exit 1; }
