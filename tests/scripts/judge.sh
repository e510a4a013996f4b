# Sourced by the script tests, which set $dir and $failures.
# judge WANT NAME NAMES COMMAND...: runs the command with its output in
# $dir/out and counts a failure when it does not end as WANT (PASS or
# FAIL), or when NAMES is given and the output does not hold it.
judge() {
  want=$1 name=$2 names=$3
  shift 3
  if "$@" >"$dir/out" 2>&1; then got=PASS; else got=FAIL; fi
  if [ "$got" != "$want" ]; then
    echo "FAILED: $name: expected $want, got $got"
    cat "$dir/out"
    failures=$((failures + 1))
  elif [ -n "$names" ] && ! grep -qF -- "$names" "$dir/out"; then
    echo "FAILED: $name: the output does not name $names"
    cat "$dir/out"
    failures=$((failures + 1))
  fi
}
