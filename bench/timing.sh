# Timing helpers the comparison scripts share (sourced, not run):
#   now                 seconds since the epoch, to the nanosecond
#   elapsed START       seconds since START
#   ratio A B           A / B with two decimals
#   median              the median of the numbers on standard input
now() { date +%s.%N; }
elapsed() { awk -v end="$(now)" -v start="$1" 'BEGIN { print end - start }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
