# Sourced by the screenshot scripts, which set `out` and, once it shows,
# `sheet`: the steps that bring a host's windows up as a user would, with
# xdotool, and take them with ImageMagick's import.

# The window of that name once it shows, given the keyboard focus (there is
# no window manager to give it); the keys go to it.
window() {
  found=$(timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1)
  [ -n "$found" ] || { echo "$0: no window \"$1\" showed" >&2; return 1; }
  xdotool windowfocus --sync "$found"
  sleep 1
  echo "$found"
}

# The sheet's five pages as PREFIX-PAGE.png, from the first, whose tab it
# shows again at the end.
shoot_pages() {
  for page in current-user user-profiles file-overwrite default-algorithm about; do
    import -window "$sheet" "$out/$1-$page.png"
    xdotool key ctrl+Tab
    sleep 1
  done
}
