#!/bin/sh
# SPDX-License-Identifier: MIT
# Draws the example dial's two pictures with ImageMagick: run once, the PNGs are kept in the tree.
# face.png: the dial face, 200x200, opaque inside its rim, pure black (see-through) outside.
# needle.png: the needle, 12x90 on a transparent ground, pointing straight up, its hub centred
# at (6, 78).
set -eu
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf

ticks=""
labels=""
knots=0
while [ "$knots" -le 220 ]; do
  # 1.5 degrees per knot, clockwise from straight up.
  angle=$(echo "$knots * 1.5" | bc)
  inner=82
  [ $((knots % 20)) -eq 0 ] && inner=74
  ticks="$ticks $(awk -v a="$angle" -v r0="$inner" 'BEGIN { t = a * 3.14159265 / 180;
    printf "line %.1f,%.1f %.1f,%.1f", 100 + r0 * sin(t), 100 - r0 * cos(t),
                                       100 + 90 * sin(t), 100 - 90 * cos(t) }')"
  if [ $((knots % 40)) -eq 0 ] && [ "$knots" -lt 220 ]; then
    labels="$labels $(awk -v a="$angle" -v k="$knots" 'BEGIN { t = a * 3.14159265 / 180;
      printf "text %.0f,%.0f \"%d\"", 100 + 60 * sin(t) - 4 * length(k), 100 - 60 * cos(t) + 5, k }')"
  fi
  knots=$((knots + 10))
done

convert -size 200x200 xc:black \
  -fill '#202428' -stroke '#b0b4b8' -strokewidth 3 -draw 'circle 100,100 100,4' \
  -stroke white -strokewidth 2 -draw "$ticks" \
  -stroke none -fill white -font "$font" -pointsize 14 -draw "$labels" \
  -pointsize 11 -draw 'text 88,76 "KT"' \
  -fill '#0c0e10' -stroke '#606468' -strokewidth 1 -draw 'rectangle 72,128 128,148' \
  -depth 8 -define png:color-type=2 face.png

convert -size 12x90 xc:none \
  -fill '#ff8c00' -stroke none -draw 'polygon 6,2 9,70 3,70' \
  -fill '#d0d0d0' -draw 'circle 6,78 6,72' \
  -fill '#ff8c00' -draw 'circle 6,78 6,76' \
  -depth 8 needle.png
