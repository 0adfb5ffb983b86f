#!/usr/bin/env bash
# Draws the program's pictures with ImageMagick: the logo (brand name over a speaking head and a
# grid of letters), the closed blue book, the open white book and the 32x32 icon; and renders the
# desktop icons (packaging/icons/tellora-brevilo.svg, the same logo drawn as a square) with
# rsvg-convert at the sizes the desktop's icon theme asks for.
# The PNGs are committed; run this only to change them.
set -euo pipefail
out="$(dirname "$0")/../resources/images"
mkdir -p "$out"

# Logo, 100x102: brand name, a head in profile with sound waves, a small grid of letters.
convert -size 100x102 xc:'#f4f1e8' \
  -fill '#14306e' -font DejaVu-Sans-Bold -pointsize 15 -gravity north -annotate +0+3 'TELLORA' \
  -gravity northwest \
  -fill '#2b5cb8' -draw "path 'M 22,70 C 20,44 34,30 52,32 C 66,34 72,46 70,56 L 76,64 L 70,66 L 71,74 C 70,78 66,78 62,77 L 62,86 L 36,86 L 36,80 C 28,78 23,76 22,70 Z'" \
  -fill none -stroke '#d9501e' -strokewidth 2 \
  -draw "arc 72,50 84,70 -50,50" -draw "arc 76,44 92,76 -50,50" \
  -stroke none -fill '#14306e' -font DejaVu-Sans-Mono -pointsize 7 \
  -annotate +4+90 'A B C D E F G H I L M' -annotate +4+22 'N O P' -annotate +80+22 'Q R S' \
  "$out/logo.png"

# Closed blue book, 25x25.
convert -size 25x25 xc:'#d4d0c8' \
  -fill '#1c3f9e' -stroke '#0a1f55' -draw "roundrectangle 5,3 20,21 2,2" \
  -fill '#f8f8f8' -stroke none -draw "rectangle 18,5 19,20" \
  -fill '#6e8fe0' -draw "rectangle 7,5 8,19" \
  -fill '#e8c040' -draw "rectangle 10,8 16,9" \
  "$out/book_closed.png"

# Open white book, 25x25.
convert -size 25x25 xc:'#d4d0c8' \
  -fill white -stroke '#505050' \
  -draw "polygon 2,7 12,9 12,21 2,19" -draw "polygon 23,7 13,9 13,21 23,19" \
  -stroke '#909090' -draw "line 4,11 10,12" -draw "line 4,14 10,15" -draw "line 15,12 21,11" -draw "line 15,15 21,14" \
  "$out/book_open.png"

# Icon: the logo redrawn at 32x32 in 16 colours.
convert "$out/logo.png" -resize 32x32! -colors 16 -type Palette "$out/icon.png"

# Desktop icons, one bitmap per hicolor size.
icons="$(dirname "$0")/../packaging/icons"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$icons/tellora-brevilo.svg" -o "$icons/tellora-brevilo-$size.png"
done
