#!/bin/bash
# Register transactions of the open over Aravis' fake GigE Vision camera: arv-fake-gv-camera-0.8
# serves each file in a private network namespace, and the commands on the link are counted from
# Aravis' own log of them (ARV_DEBUG=cp:4), the driver's (ostravelk_bench_open --fake) split by
# phase. The reference is `arv-tool-0.8 --register-cache=enable values` on the same camera, less
# what connecting costs (discovery, control and the description's download, counted with
# `arv-tool-0.8 genicam`); the ratio takes the same connection off the driver's open. The time
# at 200 us per command is the open's own time plus 200 us for each command of it.
#
# The fake serves the file's description, but registers the file maps outside the fake's own
# memory are refused, so a feature tree reads as far as the fake answers; the in-process bed
# (ostravelk_bench_open FILE.xml) serves every register.
#
# Usage: bench/aravis/run_open_fake.sh BUILD_DIR [FILE.xml...]
#   without files: the fake camera's own description (Aravis' "Fake" camera).
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
shift
bench=$build/bench/aravis/ostravelk_bench_open
if [[ $(id -u) -eq 0 ]]; then unshare_args=(-n); else unshare_args=(-r -n); fi

# One file, inside the namespace: prints the table's row.
one() {
  local file=$1 work
  work=$(mktemp -d)
  ip link set lo up
  if [[ $file == fake ]]; then
    arv-fake-gv-camera-0.8 -i 127.0.0.1 > "$work/fake.log" 2>&1 &
  else
    arv-fake-gv-camera-0.8 -i 127.0.0.1 -g "$file" > "$work/fake.log" 2>&1 &
  fi
  local fake=$!
  for _ in $(seq 50); do
    grep -q '0100007F:0F74' /proc/net/udp && break
    sleep 0.1
  done
  # Commands on the link: reads and writes, per phase when lines "phase NAME" divide them.
  count() {
    awk '/^phase / { phase = $2; if (!(phase in seen)) { seen[phase] = 1; order[++n] = phase } next }
         /command *= *(read-memory|read-register)-cmd/ { r[phase]++ }
         /command *= *(write-memory|write-register)-cmd/ { w[phase]++ }
         END { for (i = 1; i <= n; ++i) { p = order[i]; if (r[p] + w[p] > 0) printf "%s %d %d\n", p, r[p], w[p] }
               printf "total %d %d\n", r[""] + 0, w[""] + 0 }' "$1"
  }
  ARV_DEBUG=cp:4 arv-tool-0.8 genicam > /dev/null 2> "$work/genicam.log" || true
  ARV_DEBUG=cp:4 arv-tool-0.8 --register-cache=enable values > /dev/null 2> "$work/values.log" || true
  ARV_DEBUG=cp:4 "$bench" --fake > /dev/null 2> "$work/open.log" || true
  kill "$fake" 2> /dev/null || true
  wait "$fake" 2> /dev/null || true
  local connection values
  connection=$(count "$work/genicam.log" | awk '$1 == "total" { print $2 + $3 }')
  values=$(count "$work/values.log" | awk '$1 == "total" { print $2 + $3 }')
  # The driver's two opens: the log divided at "phase connect" (each open starts there).
  awk -v name="$(basename "$file" .xml)" -v connection="$connection" -v values="$values" '
    function note() { if (!((open, phase) in seen)) { seen[open, phase] = 1; order[open, ++n[open]] = phase } }
    function counted() { return open > 0 && phase != "done" }
    /^phase connect/ { ++open; phase = "connect"; note(); next }
    /^phase (opened|failed) / { ok[open] = ($2 == "opened"); secs[open] = $3; next }
    /^phase / { phase = substr($0, 7); note(); next }
    /command *= *(read-memory|read-register)-cmd/ { if (counted()) { r[open, phase]++; if (phase != "grab") t[open]++ } }
    /command *= *(write-memory|write-register)-cmd/ { if (counted()) { w[open, phase]++; if (phase != "grab") t[open]++ } }
    END {
      reference = values - connection
      line = sprintf("| %s | %d | %d |", name, reference, connection)
      for (o = 1; o <= 2; ++o) {
        s = ""
        for (i = 1; i <= n[o]; ++i) {
          p = order[o, i]
          if (r[o, p] + w[o, p] > 0) s = s (s == "" ? "" : ", ") p " " r[o, p] + 0 "r/" w[o, p] + 0 "w"
        }
        if (!ok[o]) { line = line sprintf(" not opened (%s) | | |", s); continue }
        line = line sprintf(" %d (%s) | %.2f | %.2f |", t[o], s,
                            reference > 0 ? (t[o] - connection) / reference : 0,
                            secs[o] + t[o] * 200e-6)
      }
      print line
    }' "$work/open.log"
  rm -rf "$work"
}
export -f one
export bench
echo "| File | Reference | Connection | Open | Ratio | Open at 200 us (s) | Second open | Ratio | Second at 200 us (s) |"
echo "|---|---|---|---|---|---|---|---|---|"
(($# > 0)) || set -- fake
for file in "$@"; do
  unshare "${unshare_args[@]}" bash -c 'one "$0"' "$file"
done
