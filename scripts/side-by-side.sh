#!/bin/sh
# The Qt and the Wine screenshots of each window the two scripts both take
# (the sheet's five pages, the user list dropped down and the new-user
# dialog), put side by side with ImageMagick's montage, as compare-NAME.png
# in OUT:
#   side-by-side.sh QT_FOLDER WINE_FOLDER OUT
# QT_FOLDER holds what scripts/qt-screenshots.sh made and WINE_FOLDER what
# scripts/wine-screenshots.sh made (scripts/test.sh runs all three).
set -eu
qt=$1
wine=$2
mkdir -p "$3"
for name in current-user user-profiles file-overwrite default-algorithm about user-list new-user; do
  montage -font DejaVu-Sans -pointsize 13 -background white -geometry +12+8 -tile 2x1 \
    -label Qt "$qt/qt-$name.png" -label Wine "$wine/windows-$name.png" "$3/compare-$name.png"
done
