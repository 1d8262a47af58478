# Sourced by the scripts that start a Wine prefix's server. A server leaves
# its folder, named after the prefix's device and inode, in a folder of its
# own under /tmp: stop_wine_server PREFIX stops the prefix's server, waits
# for it to end, and removes that folder.
stop_wine_server() {
  WINEPREFIX=$1 wineserver -k 2>/dev/null || true
  WINEPREFIX=$1 wineserver -w 2>/dev/null || true
  [ -d "$1" ] || return 0
  server=server-$(stat -c %D "$1")-$(printf %x "$(stat -c %i "$1")")
  for folder in /tmp/wine-*/"$server"; do
    [ ! -d "$folder" ] || { rm -rf "$folder" && rmdir "$(dirname "$folder")" 2>/dev/null || true; }
  done
}
