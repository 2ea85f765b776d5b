# Shared by the scripts that put a window on a virtual X display: source it,
# then
#   start_xvfb DIR
#       starts Xvfb on a free display that it picks itself (-displayfd), sets
#       xvfb_pid and exports DISPLAY; fails when the display is not up within
#       20 s (what Xvfb said is in DIR/xvfb.txt);
#   wait_until SECONDS COMMAND...
#       runs COMMAND every 0.1 s until it succeeds, at most SECONDS; fails
#       when it never did;
#   has_text FILE, gone PID
#       FILE is not empty; the process PID has ended.
# The caller stops Xvfb (kill "$xvfb_pid") on its way out.

wait_until() {
  local limit=$(($1 * 10)) _
  shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
  return 1
}
has_text() { [ -s "$1" ]; }
gone() { ! kill -0 "$1" 2>/dev/null; }

start_xvfb() {
  local dir=$1
  # Xvfb writes the display's number once it listens. It must not reset
  # when its last client leaves (-noreset): the program asks whether the
  # display can be used before its window takes it, and a window that came
  # while the server reset could not reach it.
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 800x600x24 3>"$dir/display" 2>"$dir/xvfb.txt" &
  xvfb_pid=$!
  wait_until 20 has_text "$dir/display" || return 1
  DISPLAY=":$(head -n1 "$dir/display")"
  export DISPLAY
}
