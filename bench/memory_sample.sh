# Memory sampling shared by the benchmarks, sourced by their run.sh.

# sample <pid> <file>: until the process ends, its VmHWM and largest RssAnon (KiB),
# written to <file> as "hwm anon" after every look (through a rename, so a reader never
# sees half a line).
sample() {
  local pid=$1 file=$2 hwm=0 anon=0 k v
  while [ -r "/proc/$pid/status" ]; do
    while read -r k v _; do
      case $k in
        VmHWM:) hwm=$v ;;
        RssAnon:) [ "$v" -gt "$anon" ] && anon=$v ;;
      esac
    done <"/proc/$pid/status" 2>/dev/null || true
    printf '%s %s\n' "$hwm" "$anon" >"$file.tmp" && mv -f "$file.tmp" "$file"
    sleep 0.05
  done
}

# mib_of <KiB>: the figure in MiB with one decimal.
mib_of() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
